# The release: a ZIP with the saver, a read-me for Windows users and the
# SHA-256 sums of both (and, when a signing key is given, the saver signed and
# its detached signature), made by cpack from the Windows tree
# (cpack --config CPackConfig.cmake). Two builds of one commit, in any folder
# and at any time, give the same ZIP: release_zip.py rewrites what cpack made
# with fixed entry times, order and attributes.
install(TARGETS quillmoor RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quillmoor)
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillmoor screen saver")
set(CPACK_PACKAGE_FILE_NAME Quillmoor-${PROJECT_VERSION}-win32)
# The files sit at the top of the archive, where a user unpacks them.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

# Debian's interpreter and its zlib, so that the deflated bytes are the same on
# every machine the dependency script has set up.
find_program(QUILLMOOR_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/release_zip.cmake)
set(CPACK_QUILLMOOR_PYTHON ${QUILLMOOR_SYSTEM_PYTHON})
set(CPACK_QUILLMOOR_ZIP_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/cmake/release_zip.py)
# Where the commit's time is read, for the entries' times.
set(CPACK_QUILLMOOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# A release signed when cpack runs with QUILLMOOR_SIGNING_KEY set (see
# cmake/sign_saver.py) carries this address in its signature.
set(QUILLMOOR_PROJECT_ADDRESS "https://quillmoor.example.org/" CACHE STRING
    "The project's address, which the release's signature carries")
set(CPACK_QUILLMOOR_PROJECT_ADDRESS ${QUILLMOOR_PROJECT_ADDRESS})
include(CPack)
