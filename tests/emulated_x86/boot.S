// The entry of the checking program: a multiboot image that the boot loader
// starts in 32-bit protected mode. It clears its own zeroed storage, maps the
// first GiB one to one with 2 MiB pages, enables the SSE, AVX and AVX-512
// state (which no operating system does for it here), enters 64-bit mode and
// calls CheckingMain, which never returns.
    .section .multiboot, "a"
    .balign 4
    .long 0x1BADB002
    .long 0
    .long -0x1BADB002

    .section .boot, "ax"
    .code32
    .global _start
_start:
    cli
    mov $boot_stack_top, %esp
    // Zeroed storage first: the page tables live there.
    mov $__bss_start, %edi
    mov $__bss_end, %ecx
    sub %edi, %ecx
    xor %eax, %eax
    cld
    rep stosb

    mov $page_directory_pointers, %eax
    or $3, %eax
    mov %eax, page_map
    mov $page_directory, %eax
    or $3, %eax
    mov %eax, page_directory_pointers
    // 512 pages of 2 MiB: present, writable, large.
    xor %ecx, %ecx
1:  mov %ecx, %eax
    shl $21, %eax
    or $0x83, %eax
    mov %eax, page_directory(,%ecx,8)
    inc %ecx
    cmp $512, %ecx
    jne 1b

    mov $page_map, %eax
    mov %eax, %cr3
    // PAE, FXSAVE and SSE exceptions, XSAVE.
    mov %cr4, %eax
    or $((1 << 5) | (1 << 9) | (1 << 10) | (1 << 18)), %eax
    mov %eax, %cr4
    // Long mode.
    mov $0xC0000080, %ecx
    rdmsr
    or $(1 << 8), %eax
    wrmsr
    // Paging on, the FPU present (no emulation), monitored.
    mov %cr0, %eax
    and $~(1 << 2), %eax
    or $((1 << 31) | (1 << 1)), %eax
    mov %eax, %cr0
    lgdt gdt_pointer
    ljmp $0x08, $long_mode

    .code64
long_mode:
    mov $0x10, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov %ax, %fs
    mov %ax, %gs
    // x87, SSE, AVX, the AVX-512 mask and upper registers.
    xor %ecx, %ecx
    xor %edx, %edx
    mov $0xE7, %eax
    xsetbv
    mov $boot_stack_top, %rsp
    call CheckingMain
2:  hlt
    jmp 2b

    .section .rodata
    .balign 8
gdt:
    .quad 0
    .quad 0x00AF9A000000FFFF  // 64-bit code
    .quad 0x00CF92000000FFFF  // data
gdt_pointer:
    .word gdt_pointer - gdt - 1
    .long gdt

    .section .bss
    .balign 4096
page_map:
    .skip 4096
page_directory_pointers:
    .skip 4096
page_directory:
    .skip 4096
    .balign 16
    .skip 1 << 20
boot_stack_top:

    .section .note.GNU-stack, "", @progbits
