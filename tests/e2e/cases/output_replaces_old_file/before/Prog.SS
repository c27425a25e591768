old
stuff
that is longer than the new output
