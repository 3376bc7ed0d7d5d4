; A PC-speaker driver that sounds 440 Hz for eight ticks and then faults
; (an interrupt no host handles): for the host's failure path. An effect
; started (fn 0x00) takes channel 0, so that it plays until the fault.
        cpu 8086

section head start=0
        db 'ZD'
        dw 16
        times 16 - ($ - $$) db 0

section code follows=head align=16 vstart=0

entry:
        push bp
        mov bp, sp
        push ds
        push cs
        pop ds
        cmp word [bp+6], 0x00
        jne .tick
        mov ax, [bp+8]
        inc ax
        mov [fx_status], ax             ; id + 1 while it plays
        jmp .done
.tick:  cmp word [bp+6], 0x06
        jne .done
        inc word [ticks]
        cmp word [ticks], 8
        ja .fault
        mov al, 0xB6
        out 0x43, al
        mov ax, 2712
        out 0x42, al
        mov al, ah
        out 0x42, al
        in al, 0x61
        or al, 3
        out 0x61, al
.done:  pop ds
        pop bp
        xor ax, ax
        retf
.fault: int 0x21
        jmp .done

ticks:  dw 0
        times 0x415 - ($ - $$) db 0
fx_status:      dw 0, 0, 0, 0           ; 0x415, where the PC-speaker driver keeps them
        times 64 db 0
