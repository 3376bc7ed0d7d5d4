; Entry 0 never returns (1000:0009 jumps to itself).
bits 16
cpu 8086
org 0
    dw bad, ok, ok, ok
ok:
    retf
bad:
    jmp bad
