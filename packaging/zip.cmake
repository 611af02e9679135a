# The Windows build as a zip: skerrow.exe, README.md and LICENSE side by side in one folder
# named after the version, skerrow-VERSION-win32.
install(TARGETS skerrow RUNTIME DESTINATION . COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .
        COMPONENT program)
set(CPACK_GENERATOR ZIP)
