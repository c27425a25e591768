#NO_APP
	.file	"m.c"
	.text
.Ltext0:
	.cfi_sections	.debug_frame
	.file 1 "m.c"
	.align	2
	.globl	f
	.type	f, @function
f:
.LVL0:
.LFB0:
	.loc 1 3 14 view -0
	.cfi_startproc
	.loc 1 4 5 view .LVU1
	.loc 1 5 5 view .LVU2
	.loc 1 6 5 view .LVU3
	.loc 1 7 1 is_stmt 0 view .LVU4
	moveq #126,%d0
	or.l 4(%sp),%d0
	rts
	.cfi_endproc
.LFE0:
	.size	f, .-f
	.align	2
	.globl	g
	.type	g, @function
g:
.LVL1:
.LFB1:
	.loc 1 11 14 is_stmt 1 view -0
	.cfi_startproc
	.loc 1 12 5 view .LVU6
	.loc 1 13 1 is_stmt 0 view .LVU7
	moveq #1,%d0
	or.l 4(%sp),%d0
	rts
	.cfi_endproc
.LFE1:
	.size	g, .-g
.Letext0:
	.section	.debug_info,"",@progbits
.Ldebug_info0:
	.long	0xb5
	.word	0x5
	.byte	0x1
	.byte	0x4
	.long	.Ldebug_abbrev0
	.uleb128 0x3
	.long	.LASF1
	.byte	0x1d
	.string	"m.c"
	.long	.LASF2
	.long	.Ltext0
	.long	.Letext0-.Ltext0
	.long	.Ldebug_line0
	.uleb128 0x1
	.string	"g"
	.byte	0xb
	.long	0x48
	.long	.LFB1
	.long	.LFE1-.LFB1
	.uleb128 0x1
	.byte	0x9c
	.long	0x48
	.uleb128 0x2
	.string	"y"
	.byte	0xb
	.long	0x48
	.uleb128 0x2
	.byte	0x91
	.sleb128 0
	.byte	0
	.uleb128 0x4
	.byte	0x4
	.byte	0x5
	.string	"int"
	.uleb128 0x1
	.string	"f"
	.byte	0x3
	.long	0x48
	.long	.LFB0
	.long	.LFE0-.LFB0
	.uleb128 0x1
	.byte	0x9c
	.long	0x8d
	.uleb128 0x2
	.string	"x"
	.byte	0x3
	.long	0x48
	.uleb128 0x2
	.byte	0x91
	.sleb128 0
	.uleb128 0x5
	.string	"s"
	.byte	0x1
	.byte	0x4
	.byte	0x11
	.long	0x8d
	.uleb128 0x6
	.byte	0xa0
	.long	.Ldebug_info0+159
	.sleb128 0
	.uleb128 0x6
	.string	"c"
	.byte	0x1
	.byte	0x5
	.byte	0xa
	.long	0x93
	.byte	0x22
	.byte	0
	.uleb128 0x7
	.byte	0x4
	.long	0x9a
	.uleb128 0x8
	.byte	0x1
	.byte	0x6
	.long	.LASF0
	.uleb128 0x9
	.long	0x93
	.uleb128 0xa
	.uleb128 0x17
	.byte	0x9e
	.uleb128 0x15
	.byte	0x61
	.byte	0x7c
	.byte	0x62
	.byte	0x27
	.byte	0x63
	.byte	0x22
	.byte	0x64
	.byte	0x20
	.byte	0x2f
	.byte	0x2a
	.byte	0x20
	.byte	0x71
	.byte	0x75
	.byte	0x6f
	.byte	0x74
	.byte	0x65
	.byte	0x64
	.byte	0x20
	.byte	0x2a
	.byte	0x2f
	.byte	0
	.byte	0
	.section	.debug_abbrev,"",@progbits
.Ldebug_abbrev0:
	.uleb128 0x1
	.uleb128 0x2e
	.byte	0x1
	.uleb128 0x3f
	.uleb128 0x19
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0x21
	.sleb128 1
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0x21
	.sleb128 5
	.uleb128 0x27
	.uleb128 0x19
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x11
	.uleb128 0x1
	.uleb128 0x12
	.uleb128 0x6
	.uleb128 0x40
	.uleb128 0x18
	.uleb128 0x7a
	.uleb128 0x19
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x2
	.uleb128 0x5
	.byte	0
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0x21
	.sleb128 1
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0x21
	.sleb128 11
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0x3
	.uleb128 0x11
	.byte	0x1
	.uleb128 0x25
	.uleb128 0xe
	.uleb128 0x13
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x1b
	.uleb128 0xe
	.uleb128 0x11
	.uleb128 0x1
	.uleb128 0x12
	.uleb128 0x6
	.uleb128 0x10
	.uleb128 0x17
	.byte	0
	.byte	0
	.uleb128 0x4
	.uleb128 0x24
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3e
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0x8
	.byte	0
	.byte	0
	.uleb128 0x5
	.uleb128 0x34
	.byte	0
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0x6
	.uleb128 0x34
	.byte	0
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x1c
	.uleb128 0xb
	.byte	0
	.byte	0
	.uleb128 0x7
	.uleb128 0xf
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x8
	.uleb128 0x24
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3e
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0xe
	.byte	0
	.byte	0
	.uleb128 0x9
	.uleb128 0x26
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xa
	.uleb128 0x36
	.byte	0
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.byte	0
	.section	.debug_aranges,"",@progbits
	.long	0x1c
	.word	0x2
	.long	.Ldebug_info0
	.byte	0x4
	.byte	0
	.word	0
	.word	0
	.long	.Ltext0
	.long	.Letext0-.Ltext0
	.long	0
	.long	0
	.section	.debug_line,"",@progbits
.Ldebug_line0:
	.section	.debug_str,"MS",@progbits,1
.LASF1:
	.string	"GNU C17 12.2.0 -mcpu=68020 -g -O1"
.LASF2:
	.string	"/work/main/tests/e2e/m68k"
.LASF0:
	.string	"char"
	.ident	"GCC: (Debian 12.2.0-13) 12.2.0"
	.section	.note.GNU-stack,"",@progbits
