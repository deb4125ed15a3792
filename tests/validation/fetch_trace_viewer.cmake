# Fetches the timeline viewer the trace test opens traces in: the speedscope package from the npm
# registry, pinned by version and digest, unpacked into DESTINATION (its static page is in
# DESTINATION/package/dist/release). Does nothing where that version is already there.
#   cmake -DDESTINATION=DIR -P fetch_trace_viewer.cmake
set(version 1.25.0)
set(sha512 7297fd1d64d97f58a32d7049ae4f3b55eff9e2d9d8c7aae57f48144e1be7de8a24ea1eb784b5d539088c7f8e0f4fe5e8579d3770f7ef7e24f980fe6fa23a7a02)
set(page ${DESTINATION}/package/dist/release/index.html)
if(EXISTS ${page} AND EXISTS ${DESTINATION}/version-${version})
  return()
endif()
set(archive ${DESTINATION}/speedscope-${version}.tgz)
file(DOWNLOAD https://registry.npmjs.org/speedscope/-/speedscope-${version}.tgz ${archive}
     EXPECTED_HASH SHA512=${sha512} STATUS status TLS_VERIFY ON)
list(GET status 0 code)
if(NOT code EQUAL 0)
  list(GET status 1 reason)
  message(FATAL_ERROR "the timeline viewer speedscope ${version} could not be fetched from the npm registry: ${reason}")
endif()
file(REMOVE_RECURSE ${DESTINATION}/package)
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${DESTINATION})
file(TOUCH ${DESTINATION}/version-${version})
