// The source the precompiled-header targets compile: the header is what they make.
