# Sourced by test.sh and repeat-tests.sh, which run the Windows tree's tests
# several times side by side. Each run reads the tests from a folder of its
# own, so that each keeps its own Testing/ folder: ctest's logs, and the
# times by which it orders the tests.

# Makes FOLDER such a folder: its one test file reads the tree's tests.
windows_test_folder() {  # windows_test_folder TREE FOLDER
    mkdir -p "$2"
    echo "subdirs(\"$(realpath "$1")\")" >"$2/CTestTestfile.cmake"
}

# The windows test preset's options, given to ctest by hand: with the preset,
# Testing/ would go to the preset's own build folder whatever --test-dir says.
WindowsTestOptions=(--output-on-failure --timeout 120)
