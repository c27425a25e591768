	.file	"e.cc"
	.text
	.align 2
	.globl	_ZN3FooC2Ei
	.type	_ZN3FooC2Ei, @function
_ZN3FooC2Ei:
.LFB0:
	.cfi_startproc
	.cfi_personality 0x9b,DW.ref.__gxx_personality_v0
	.cfi_lsda 0x1b,.LLSDA0
	pushq	%rbx
	.cfi_def_cfa_offset 16
.LEHB0:
	call	_Z5checki@PLT
.LEHE0:
	popq	%rbx
	ret
.L3:
	movq	%rax, %rdi
.LEHB1:
	call	_Unwind_Resume@PLT
.LEHE1:
	.cfi_endproc
.LFE0:
	.globl	__gxx_personality_v0
	.section	.gcc_except_table,"a",@progbits
.LLSDA0:
	.byte	0xff
	.byte	0xff
	.byte	0x1
	.uleb128 .LLSDACSE0-.LLSDACSB0
.LLSDACSB0:
	.uleb128 .LEHB0-.LFB0
	.uleb128 .LEHE0-.LEHB0
	.uleb128 .L3-.LFB0
	.uleb128 0
.LLSDACSE0:
	.text
	.size	_ZN3FooC2Ei, .-_ZN3FooC2Ei
	.globl	_ZN3FooC1Ei
	.set	_ZN3FooC1Ei,_ZN3FooC2Ei
	.hidden	DW.ref.__gxx_personality_v0
	.weak	DW.ref.__gxx_personality_v0
	.section	.data.rel.local.DW.ref.__gxx_personality_v0,"awG",@progbits,DW.ref.__gxx_personality_v0,comdat
	.align 8
	.type	DW.ref.__gxx_personality_v0, @object
	.size	DW.ref.__gxx_personality_v0, 8
DW.ref.__gxx_personality_v0:
	.quad	__gxx_personality_v0
	.section	.debug_info,"",@progbits
.Ldebug_info0:
	.long	.LEHB0
	.quad	.LFB0
	.section	.note.GNU-stack,"",@progbits
