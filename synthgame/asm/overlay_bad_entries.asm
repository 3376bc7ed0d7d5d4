; Entry offsets the runner refuses: 7 (inside the table), the blob's length,
; and 0xFFFF; entry 3 is the only good one.
bits 16
cpu 8086
org 0
    dw 7, blob_end, 0FFFFh, ok
ok:
    retf
    db 0
blob_end:
