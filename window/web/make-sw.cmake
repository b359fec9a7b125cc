# Writes the site's service worker from its template, with the list of the site's files and the
# digest of their contents, so that any change to the site makes a new service worker.
#   cmake -DSITE=folder -DTEMPLATE=sw.js.in -DFILES="a;b" -DEXECUTABLE=name -DVERSION=1.00
#         -P make-sw.cmake
set(digests)
set(quoted "'./'")
foreach(file IN LISTS FILES)
    file(SHA256 "${SITE}/${file}" digest)
    string(APPEND digests "${file} ${digest}\n")
    string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 KEVRANE_SITE_DIGEST "${digests}")
string(SUBSTRING "${KEVRANE_SITE_DIGEST}" 0 16 KEVRANE_SITE_DIGEST)
set(KEVRANE_SITE_FILES "${quoted}")
set(KEVRANE_EXECUTABLE "${EXECUTABLE}")
set(PROJECT_VERSION "${VERSION}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
