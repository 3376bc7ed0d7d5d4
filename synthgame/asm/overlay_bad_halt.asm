; Every entry halts (at 1000:000B), with AX set to 1234.
bits 16
cpu 8086
org 0
    dw bad, bad, bad, bad
bad:
    mov ax, 1234
    hlt
    retf
