# Run by cpack once it has written the release ZIP (CPACK_POST_BUILD_SCRIPTS):
# hands each ZIP to release_zip.py, which signs the saver when a key is given,
# adds SHA256SUMS and fixes what would differ between two builds of one commit.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    # Another generator asked for on the cpack command line is left as it is.
    if(NOT package MATCHES "\\.zip$")
        continue()
    endif()
    execute_process(
        COMMAND "${CPACK_QUILLMOOR_PYTHON}" "${CPACK_QUILLMOOR_ZIP_SCRIPT}" "${package}" "${CPACK_QUILLMOOR_SOURCE_DIR}"
            "${CPACK_QUILLMOOR_PROJECT_ADDRESS}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release_zip.py could not rewrite ${package}")
    endif()
endforeach()
