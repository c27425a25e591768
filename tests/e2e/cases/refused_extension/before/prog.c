	/* A single assembly instruction that does nothing, not C source. */
	nop
