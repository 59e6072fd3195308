# The zone room: zone files, rule texts, the shared tables, the TZ look-up,
# the set-up of the local zone and the civil calendar. Every local-time
# conversion of the family goes through here.
target_sources(tessel_objs PRIVATE
  lib/zone/zone_table.cc
  lib/zone/zone_setup.cc)
