# The compression libraries for a target whose toolchain has none of them (SPARC, MinGW-w64):
# cross-compiled once from Debian's source packages by cross_libraries.sh into a prefix of the
# build folder that every build of the target shares, and found there like a toolchain's own.
set(skerrow_libraries_prefix ${CMAKE_SOURCE_DIR}/build/libraries/${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
if(NOT EXISTS ${skerrow_libraries_prefix}/lib/liblzma.a)
  message(STATUS "Cross-compiling zlib, liblzma, libzstd and libbz2 into ${skerrow_libraries_prefix}")
  execute_process(
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/cross_libraries.sh ${skerrow_libraries_prefix} ${CMAKE_TOOLCHAIN_FILE}
            ${CMAKE_C_COMPILER} ${CMAKE_AR}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "The compression libraries could not be cross-compiled (above); "
                        "-DSKERROW_CROSS_LIBRARIES=OFF builds with the toolchain's own")
  endif()
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${skerrow_libraries_prefix})
