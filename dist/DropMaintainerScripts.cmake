# Run by cpack after it made the .deb: takes out the maintainer scripts CPack writes to run
# ldconfig for anything under /usr/lib. Tovo's modules in /usr/lib/tovo are private, loaded by
# path, and the package has nothing else to do on installation or removal.
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${dpkg_deb}" --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  # The archive's own time stamps are the package's, so that each build makes the same file.
  file(TIMESTAMP "${tree}/DEBIAN/control" made "%s" UTC)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${made}"
      "${dpkg_deb}" --root-owner-group -Zgzip --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
