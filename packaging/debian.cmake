# Installation of a POSIX build with GNUInstallDirs, and the Debian package of a Linux build.

set(SKERROW_MAINTAINER "The skerrow developers <skerrow@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Debian wants the manual page and the changelog compressed at the highest level, without a
# name or time stamp in the header, so that two builds give the same bytes.
function(skerrow_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
skerrow_gzip(${PROJECT_SOURCE_DIR}/man/skerrow.1 ${CMAKE_CURRENT_BINARY_DIR}/skerrow.1.gz)
set(skerrow_deb_release 1)  # the Debian revision of this version
configure_file(changelog.Debian.in changelog.Debian @ONLY)
skerrow_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_target(skerrow_compressed_docs ALL DEPENDS
  ${CMAKE_CURRENT_BINARY_DIR}/skerrow.1.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)

# Components: the program with its manual, README, guide and the systemd units as examples (never
# enabled), the licence file, and the files only a Debian package carries (it holds the licence in its copyright file instead), which a plain
# `cmake --install` leaves out.
install(TARGETS skerrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/skerrow.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES systemd/skerrow@.service systemd/skerrow@.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT program)
# logcheck's tailer, for LOGTAIL= in logcheck.conf; it runs the skerrow in the same prefix.
install(PROGRAMS logcheck/logtail DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/skerrow COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES lintian-overrides RENAME skerrow
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION
    "skerrow prints the part of a log that was appended since its previous
run on that log, and keeps its place between runs in a small binary offset
file. Run from cron, each run prints only what is new, byte for byte.
When the log was rotated between two runs (moved, or copied and truncated,
as logrotate does), it first prints the unread rest of the rolled log,
then the new log from its start, so no line is lost across the rotation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package holds the program and the Debian files; its copyright file stands for LICENSE.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};skerrow;program;/"
    "${PROJECT_BINARY_DIR};skerrow;debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${skerrow_deb_release})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKERROW_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Maintainer scripts that make /var/lib/skerrow and /var/log/skerrow (root, 0700) and remove them
# on purge when empty; shipped as directories, 0700 would be a non-standard mode for lintian.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the binary's libraries (dpkg-shlibdeps); the static build has none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Labelled with the architecture the compiler builds for, which CPack would take from the host.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE target_type OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-architecture --host-type ${target_type} --query DEB_HOST_ARCH
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
