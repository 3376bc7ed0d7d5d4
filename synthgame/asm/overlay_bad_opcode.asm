; Entry 0 writes "PARTIAL" into the text buffer, then runs AAM, which the
; interpreter does not support (at 1000:0018).
bits 16
cpu 8086
org 0
    dw bad, ok, ok, ok
ok:
    retf
bad:
    push bp
    mov bp, sp
    les di, [bp+6]
    mov si, partial
    mov cx, 7
    cs rep movsb
    aam
    pop bp
    retf
partial:
    db "PARTIAL"
