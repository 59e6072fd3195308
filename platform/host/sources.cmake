# The host calls: one list, the Linux table and the pointer to the table in
# force.
target_sources(tessel_objs PRIVATE platform/host/host_calls.cc)
