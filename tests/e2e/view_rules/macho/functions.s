	.section	__TEXT,__text,regular,pure_instructions
	.build_version macos, 11, 0
	.globl	_greeting                       ## -- Begin function greeting
	.p2align	4, 0x90
_greeting:                              ## @greeting
Lfunc_begin0:
	.cfi_startproc
## %bb.0:
	leaq	L_.str(%rip), %rax
	retq
Lfunc_end0:
	.cfi_endproc
                                        ## -- End function
	.p2align	4, 0x90                         ## -- Begin function square
_square:                                ## @square
Lfunc_begin1:
	.cfi_startproc
	movl	%edi, %eax
	imull	%edi, %eax
	retq
Lfunc_end1:
	.cfi_endproc
                                        ## -- End function
	.section	__TEXT,__cstring,cstring_literals
L_.str:                                 ## @.str
	.asciz	"hi"

	.section	__DWARF,__debug_info,regular,debug
Lsection_info:
	.quad	Lfunc_begin0
	.long	Lfunc_end0-Lfunc_begin0
	.quad	Lfunc_begin1
.subsections_via_symbols
