# The release: a ZIP with the saver and a read-me for Windows users, made by
# cpack from the Windows tree (cpack --config CPackConfig.cmake).
install(TARGETS quillmoor RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quillmoor)
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillmoor screen saver")
set(CPACK_PACKAGE_FILE_NAME Quillmoor-${PROJECT_VERSION}-win32)
# The two files sit at the top of the archive, where a user unpacks them.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
