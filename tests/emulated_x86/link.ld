/* The checking program at 1 MiB, where the boot loader puts it; one
   segment for everything, so that the loader has one piece to copy. */
ENTRY(_start)
SECTIONS
{
  . = 1M;
  .text : {
    *(.multiboot)
    *(.boot)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame) *(.note*) *(.comment) }
}
