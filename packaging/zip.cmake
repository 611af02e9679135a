# The Windows build as a zip: skerrow.exe, README.md, LICENSE and COPYRIGHT (the notices and
# licences of the compression libraries linked into it) side by side in one folder named after
# the version, skerrow-VERSION-win32.
install(TARGETS skerrow RUNTIME DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
        COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME COPYRIGHT COMPONENT program)
set(CPACK_GENERATOR ZIP)
