	.file 1 "x.s"
	.loc 1 1
	nop
