// The translation unit that owns the test executables' shared precompiled headers; it
// defines nothing itself.
