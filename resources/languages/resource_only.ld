/* Linker script for the language DLLs: the resource section and nothing
   else. The default script would add an empty code section and an import
   directory holding only its terminator; without them the module carries no
   code, imports nothing and has no entry point, which is all a DLL loaded as
   a data file needs. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .rsrc __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  /DISCARD/ : { *(*) }
}
