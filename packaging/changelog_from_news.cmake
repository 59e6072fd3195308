# Writes the Debian changelog OUTPUT from NEWS: one entry per "Version V
# (YYYY-MM-DD)" heading, at the package version V-REVISION, holding the
# heading's "*" items (continuation lines indented by two spaces), signed by
# MAINTAINER at noon UTC of the heading's date.
#   cmake -D NEWS=... -D OUTPUT=... -D REVISION=1 -D SOURCE=corvale
#         -D "MAINTAINER=Name <address>" -P changelog_from_news.cmake
file(STRINGS "${NEWS}" lines)
set(days Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(changelog "")
set(entry "")

# The RFC 2822 date of YYYY-MM-DD at noon UTC; the weekday by Sakamoto's
# method (0 is Sunday).
function(rfc2822_date year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET days ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

macro(close_entry)
  if(entry)
    string(APPEND changelog "${entry}\n -- ${MAINTAINER}  ${entry_date}\n")
    set(entry "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^Version ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    close_entry()
    set(version ${CMAKE_MATCH_1})
    math(EXPR month "${CMAKE_MATCH_3}")  # without the leading zero
    math(EXPR day "${CMAKE_MATCH_4}")
    rfc2822_date(${CMAKE_MATCH_2} ${month} ${day} entry_date)
    if(changelog)
      string(APPEND changelog "\n")
    endif()
    set(entry "${SOURCE} (${version}-${REVISION}) unstable; urgency=medium\n\n")
  elseif(entry AND line MATCHES "^\\* (.*)")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(entry AND line MATCHES "^  (.*)")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT changelog)
  message(FATAL_ERROR "${NEWS} holds no \"Version V (YYYY-MM-DD)\" heading")
endif()
file(WRITE "${OUTPUT}" "${changelog}")
