# cmake -DOUT=FILE -DSOURCES=DIR -DCRC32=FILE -P join_modules.cmake
#
# zmodem.js for the browser, from the package's own modules: its prebuilt
# file logs every block of a transfer to the console. Each CommonJS module
# (and the crc-32 package it needs) becomes a function of require, module
# and exports; the browser module, which defines window.Zmodem, is loaded.
file(GLOB modules ${SOURCES}/*.js)
list(SORT modules)
set(script "// zmodem.js's modules and crc-32, joined for the browser by the build.\n")
string(APPEND script "(function () {\nvar modules = {\n")
foreach(module ${modules})
  get_filename_component(name ${module} NAME_WE)
  file(READ ${module} text)
  string(APPEND script "'./${name}': function (require, module, exports) {\n${text}\n},\n")
endforeach()
file(READ ${CRC32} text)
string(APPEND script "'crc-32': function (require, module, exports) {\n${text}\n}\n};\n")
string(APPEND script [[
var loaded = {};
function load(name) {
  if (loaded[name]) return loaded[name].exports;
  if (!modules[name]) throw new Error('zmodem.js has no module ' + name);
  var module = {exports: {}};
  loaded[name] = module;
  modules[name].call(module.exports, load, module, module.exports);
  return module.exports;
}
load('./zmodem_browser');
})();
]])
file(WRITE ${OUT} "${script}")
