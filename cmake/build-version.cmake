# Names the build, for the version resources and the release zip: the
# release's version at its release tag (VERSION or vVERSION, with nothing
# changed), and any other build after what git describes, so that a zip of
# work after a release does not pass for the release: 0.0.1-12-gabcdef0
# (twelve commits after 0.0.1), 0.0.1-dirty (changes not committed),
# 0.0.1-gabcdef0 (no tag below the commit); 0.0.1-unknown without git.
# Run at every build, it writes its files only when the text changed, so
# that only what carries the text is made again, and only when HEAD moves or
# the tree's state does.
# Usage: cmake -DSOURCE_DIR=... -DVERSION=... -DHEADER=... -DTEXT_FILE=... -P build-version.cmake
cmake_minimum_required(VERSION 3.20)

function(git out)
    execute_process(COMMAND git -C "${SOURCE_DIR}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
        set(${out} "${text}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# A tarball unpacked inside some other checkout is not that checkout's.
git(top rev-parse --show-toplevel)
file(REAL_PATH "${SOURCE_DIR}" source)
if(top)
    file(REAL_PATH "${top}" top)
endif()
if(NOT top STREQUAL source)
    set(described unknown)
else()
    git(described describe --tags --dirty)
    if(NOT described)
        git(commit describe --always --dirty)
        set(described g${commit})
    endif()
endif()

string(REPLACE "." "\\." version_pattern "${VERSION}")
if(described MATCHES "^v?${version_pattern}$")
    set(build "${VERSION}")
    set(release 1)
elseif(described MATCHES "^v?(${version_pattern}-.*)$")
    set(build "${CMAKE_MATCH_1}")
    set(release 0)
else()
    set(build "${VERSION}-${described}")
    set(release 0)
endif()

function(write_if_changed path text)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${text}")
endfunction()

write_if_changed("${HEADER}" "// Written by the build (cmake/build-version.cmake).
#define BUILD_VERSION \"${build}\"
#define BUILD_IS_RELEASE ${release}
")
write_if_changed("${TEXT_FILE}" "${build}\n")
