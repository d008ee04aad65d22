# Writes moment.js as a QML library script: cmake -DINPUT=<moment.js> -DOUTPUT=<file> -P MomentWrapper.cmake
# The UMD header of moment.js exports through module.exports when both
# "module" and "exports" exist, so the wrapper provides them and publishes the
# result as `moment`.
if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "MomentWrapper.cmake needs INPUT and OUTPUT")
endif()
file(READ "${INPUT}" library)
string(FIND "${library}" "module.exports = factory()" umdExport)
if(umdExport EQUAL -1)
    message(FATAL_ERROR "${INPUT} has no CommonJS export; cannot wrap it for QML")
endif()
file(WRITE "${OUTPUT}.tmp"
".pragma library\n"
"// Generated at build time from ${INPUT}; do not edit.\n"
"var module = { exports: {} };\n"
"var exports = module.exports;\n"
"${library}\n"
"var moment = module.exports;\n"
"function getMoment() { return moment; }\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
