# The Debian package: `cpack -G DEB` in the build folder makes tovaline_<version>-1_<arch>.deb
# from the install rules, installed under /usr.
set(CPACK_PACKAGE_NAME tovaline)
set(CPACK_PACKAGE_VENDOR "The Tovaline developers")
set(CPACK_PACKAGE_CONTACT "The Tovaline developers <tovaline@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video converter for portable media players")
set(CPACK_PACKAGE_DESCRIPTION "Tovaline converts video files of the MPEG family, VOB, TS, AVI,
MOV, ASF and MP4 into files a portable player accepts: MP4 video (MPEG-4 video
with AAC sound), MP3 or AAC audio, one after another, with eight presets and
their options.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)

# What Debian asks of every package in /usr/share/doc/<package>/: the machine-readable
# copyright (the licence's full text is in LICENSE and, on Debian, in common-licenses) and
# the package's changelog, whose newest entry is this very version.
set(debian_changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
file(STRINGS ${debian_changelog} newest_entry LIMIT_COUNT 1)
set(package_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(NOT newest_entry MATCHES "^tovaline \\(${package_version}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog: the newest entry is not ${package_version}:\n"
        "${newest_entry}")
endif()
configure_file(${debian_changelog} ${PROJECT_BINARY_DIR}/debian/changelog.Debian COPYONLY)
tovaline_gzip(${PROJECT_BINARY_DIR}/debian/changelog.Debian)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${TOVALINE_INSTALL_DOC_DIR})
# The lintian tags the package keeps on purpose, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/tovaline.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tovaline)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the executables link (Qt, the C++ runtime) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Not visible to dpkg-shlibdeps, so named here: the ffmpeg tool the encoder runs, the FFmpeg
# libraries it loads with dlopen (their sonames come from the headers it is built with, see
# encoder/media.cpp), and Qt's platform plugins, without which no window can open.
set(tovaline_runtime_packages ffmpeg)
foreach(library avutil avcodec avformat)
    string(REGEX MATCH "^[0-9]+" major "${LIBAV_lib${library}_VERSION}")
    set(soname lib${library}.so.${major})
    # The package that holds the soname here; else Debian's way of naming it.
    set(package lib${library}${major})
    execute_process(COMMAND dpkg-query --search "*/${soname}"
        OUTPUT_VARIABLE owners ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND owners MATCHES "^([^:,]+)")
        set(package ${CMAKE_MATCH_1})
    endif()
    list(APPEND tovaline_runtime_packages ${package})
endforeach()
list(APPEND tovaline_runtime_packages qt6-qpa-plugins)
list(JOIN tovaline_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Showing the output folder and the user guide goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)

include(CPack)
