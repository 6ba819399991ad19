# Every screenshot the AppStream metainfo names is a picture the screenshot
# script makes: cmake -DMETAINFO=<metainfo.xml.in> -DFOLDER=<pictures> -P <this>
file(READ "${METAINFO}" metainfo)
string(REGEX MATCHALL "screenshots/[^<]+\\.png" named "${metainfo}")
if(NOT named)
  message(FATAL_ERROR "the metainfo names no screenshots")
endif()
foreach(picture IN LISTS named)
  string(REPLACE "screenshots/" "" file "${picture}")
  if(NOT EXISTS "${FOLDER}/${file}")
    message(FATAL_ERROR "the metainfo names ${file}, which scripts/screenshots.sh does not make")
  endif()
  message(STATUS "${file}: made by the screenshot script")
endforeach()
