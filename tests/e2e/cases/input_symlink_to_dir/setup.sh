mkdir real
ln -s real x.s
