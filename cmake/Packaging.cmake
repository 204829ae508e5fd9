# What a site's administrator rolls out: the Debian package made by `cpack -G DEB`
# (scripts/package), and the files it installs besides the programs: the manual pages made
# from the programs' own --help, the AppStream metadata, the Debian documents and the
# site-wide defaults file (commented out) with an example of it.
include(GNUInstallDirs)

# The date of this version: in the AppStream release and the Debian changelog. Moved on
# with the version in the project() call.
set(QUILLBOX_RELEASE_DATE "2026-12-13")
set(QUILLBOX_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 12:00:00 +0000")

set(_package_files ${CMAKE_BINARY_DIR}/package-files)
configure_file(data/quillbox.metainfo.xml
    ${_package_files}/org.quillbox.quillbox.metainfo.xml @ONLY)
install(FILES ${_package_files}/org.quillbox.quillbox.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants its documents compressed with a fixed header (-n: no name, no time stamp).
find_program(QUILLBOX_GZIP gzip REQUIRED)
configure_file(data/debian/changelog.in ${_package_files}/changelog @ONLY)
add_custom_command(OUTPUT ${_package_files}/changelog.gz
    COMMAND ${QUILLBOX_GZIP} -9nkf ${_package_files}/changelog
    DEPENDS ${_package_files}/changelog data/debian/changelog.in
    VERBATIM)
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quillbox)
install(FILES data/debian/copyright ${_package_files}/changelog.gz DESTINATION ${_doc_dir})
install(FILES data/site/Quillbox.ini DESTINATION ${_doc_dir}/examples)

# The site-wide file itself, every line commented so that it sets nothing until the
# administrator edits it. It is theirs from then on: an install never replaces one that exists
# (below DESTDIR, which is where packaging stages it), and the package marks it a conffile, so
# an upgrade asks before touching their edits. Absolute, since /etc is not below the prefix.
install(CODE "
    if(NOT EXISTS \"\$ENV{DESTDIR}/etc/quillbox/Quillbox.ini\")
        file(INSTALL \"${CMAKE_SOURCE_DIR}/data/site/Quillbox.ini\"
            DESTINATION \"/etc/quillbox\"
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()")

# Manual pages from --help and --version, so that they never tell another story than the
# programs. Run in the C locale (English) with the offscreen platform, which needs no display.
find_program(QUILLBOX_HELP2MAN help2man REQUIRED)
set(_man_pages)
foreach(program quillbox quillbox-cli)
    if(program STREQUAL "quillbox")
        set(_what "send and receive anonymized DICOM studies over FTP (window)")
        set(_extra_include)
        set(_extra_depends)
    else()
        set(_what "send and receive anonymized DICOM studies over FTP (command line)")
        # Its commands' own options and its exit statuses, which the top --help leaves out.
        set(_extra_include --include=${CMAKE_SOURCE_DIR}/data/man/quillbox-cli.h2m)
        set(_extra_depends data/man/quillbox-cli.h2m)
    endif()
    set(_page ${_package_files}/man/${program}.1)
    add_custom_command(OUTPUT ${_page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_package_files}/man
        COMMAND ${CMAKE_COMMAND} -E env LANG=C LC_ALL=C LANGUAGE= QT_QPA_PLATFORM=offscreen
            ASAN_OPTIONS=detect_leaks=0 SOURCE_DATE_EPOCH=1797163200
            ${QUILLBOX_HELP2MAN} --no-info --section=1 --name=${_what}
            --include=${CMAKE_SOURCE_DIR}/data/man/quillbox.h2m ${_extra_include}
            --output=${_page} $<TARGET_FILE:${program}>
        COMMAND ${QUILLBOX_GZIP} -9nf ${_page}
        DEPENDS ${program} data/man/quillbox.h2m ${_extra_depends}
        VERBATIM)
    list(APPEND _man_pages ${_page}.gz)
endforeach()
add_custom_target(quillbox_package_files ALL DEPENDS ${_man_pages} ${_package_files}/changelog.gz)
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillbox developers")
set(CPACK_PACKAGE_CONTACT "Quillbox maintainers <maintainers@quillbox.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send anonymized DICOM studies over FTP")
# CPack puts the summary in front as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillbox moves DICOM studies between medical workstations through an
FTP server. The sending station anonymizes the chosen images, packs them
into a password-protected zip archive named after its MD5 digest,
uploads it and tells the recipient where to fetch it. The receiving
station lists, downloads and unpacks the packages and hands the images
to the local DICOM viewer.
.
This package holds the window (quillbox) and the command line
(quillbox-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the programs' own links; plugins that Qt loads at run time by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-odbc, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# Staged below DESTDIR with the prefix /usr, so that /etc/quillbox lands in the package rather
# than in the /etc of the machine that builds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/data/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
