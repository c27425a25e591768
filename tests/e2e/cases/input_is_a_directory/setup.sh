mkdir x.s
