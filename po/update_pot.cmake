# Copies the template TEMPLATE made from the sources over COMMITTED, unless
# the two differ only in their creation date: refreshing the committed
# template changes the tree only when a message changed.
function(read_without_date file out)
  set(text "")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_without_date("${TEMPLATE}" made)
read_without_date("${COMMITTED}" committed)
if(EXISTS "${COMMITTED}" AND made STREQUAL committed)
  message(STATUS "${COMMITTED} is up to date")
else()
  file(COPY_FILE "${TEMPLATE}" "${COMMITTED}")
  message(STATUS "${COMMITTED} refreshed")
endif()
