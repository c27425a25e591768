	.file "x.c"
	.file 1 "a.c"
	.file 2 a.c
	.file 2 "a.c
	.file 2 "nope.c"
	.file 0 "a.c"

	.loc 1
	.loc 1 0
	.loc 3 1
	.loc 1 1 0
