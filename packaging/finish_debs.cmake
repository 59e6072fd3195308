# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS), on
# each of them, to finish what CPack leaves otherwise:
# - the Multi-Arch field, which it does not write;
# - no ldconfig calls in maintainer scripts, which it adds once it looks at
#   the binaries (for the debug packages): the library's package refreshes
#   the loader's cache by trigger;
# - no .comment section (the compiler's version) in the stripped binaries;
# - a debug package's documentation folder, a link to its package's;
# - md5sums of the files as they are (CPack lists a debug package's files
#   by their paths in its own tree).
# Each package is unpacked and packed again by dpkg-deb, which, with
# SOURCE_DATE_EPOCH set, gives the same bytes each time.
set(multiarch_of_libtessel1 same)
set(multiarch_of_libtessel-dev same)
set(multiarch_of_corvale-tools foreign)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder "${package}" DIRECTORY)
  get_filename_component(file_name "${package}" NAME)
  string(REGEX REPLACE "_.*" "" name "${file_name}")
  string(REGEX REPLACE "-dbgsym$" "" parent "${name}")
  set(work "${folder}/finish/${name}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${folder}/finish")
  execute_process(COMMAND dpkg-deb -R "${package}" "${work}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()

  file(READ "${work}/DEBIAN/control" control)
  set(control "\n${control}")  # every field now follows a newline
  string(REGEX REPLACE "\nMulti-Arch: [^\n]*" "" control "${control}")
  # The debug package of a package installable for several architectures
  # at once is too; the others' need no field.
  set(multiarch "${multiarch_of_${parent}}")
  if(NOT name STREQUAL parent AND NOT multiarch STREQUAL "same")
    set(multiarch "")
  endif()
  if(multiarch)
    string(REGEX REPLACE "\nArchitecture: ([^\n]*)" "\nArchitecture: \\1\nMulti-Arch: ${multiarch}"
           control "${control}")
  endif()
  string(SUBSTRING "${control}" 1 -1 control)
  file(WRITE "${work}/DEBIAN/control" "${control}")
  file(REMOVE "${work}/DEBIAN/postinst" "${work}/DEBIAN/postrm")

  if(name STREQUAL parent)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${work}/usr/*")
    foreach(file IN LISTS files)
      if(NOT IS_SYMLINK "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
          execute_process(COMMAND objcopy --remove-section=.comment "${file}" RESULT_VARIABLE status)
          if(NOT status EQUAL 0)
            message(FATAL_ERROR "objcopy could not remove .comment from ${file}")
          endif()
        endif()
      endif()
    endforeach()
  else()
    file(MAKE_DIRECTORY "${work}/usr/share/doc")
    file(CREATE_LINK "${parent}" "${work}/usr/share/doc/${name}" SYMBOLIC)
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/usr/*")
  list(SORT files)
  set(md5sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${work}/${file}")
      file(MD5 "${work}/${file}" sum)
      string(APPEND md5sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${work}/DEBIAN/md5sums" "${md5sums}")

  file(REMOVE "${package}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${work}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not pack ${package}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
