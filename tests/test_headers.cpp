// Carries the test binaries' precompiled headers (cmake/OrbinexTests.cmake):
// every test source reuses what this target compiled once.
