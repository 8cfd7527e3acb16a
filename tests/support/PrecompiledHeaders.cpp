// The target that builds the test executables' precompiled headers; it has no code of its own.
