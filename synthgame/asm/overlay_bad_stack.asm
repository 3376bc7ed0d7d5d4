; Entry 0 pops its argument itself (RETF 2); entry 1 returns with DS changed;
; entry 2 leaves its argument to the caller, as it should.
bits 16
cpu 8086
org 0
    dw pops_args, moves_ds, ok, ok
ok:
    retf
pops_args:
    retf 2
moves_ds:
    push cs
    pop ds
    retf
