; Synthetic PC-speaker sound driver: plays songs of the "ZS" format on voice 0
; and up to four sound effects through PIT counter 2 and the speaker gate.
; Loaded at a paragraph after its header; every call enters at offset 0 with
; the words fn, a, b, c on the stack above a far return address.
        cpu 8086
%include "driver_common.inc"

        driver_header 'synthetic PC speaker driver', 48

        driver_entry nothing

; fn 0x12: variables cleared, the PIT's counter 2 set to square waves.
init:
        xor ax, ax
        mov [song_active], ax
        mov [song_pos], ax
        mov [paused], al
        mov [gate], al
        mov [cur_count], ax
        fx_clear_all
        mov al, 0x36                    ; counter 0: not ours, leaves counter 2 alone
        out 0x43, al
        mov al, 0xB6
        out 0x43, al
        call speaker_off
        ret

        driver_song_start mov word [note], 0

; fn 0x18: the song stops.
song_stop:
        mov word [song_active], 0
        mov word [note], 0
        ret

; fn 0x08: everything stops: the song, the effects, the speaker.
all_off:
        mov word [song_active], 0
        mov word [note], 0
        fx_clear_all
        call speaker_off
        ret

        driver_pause_resume speaker_off

; fn 0x00 (id, a, b): an effect starts on a free channel (or on its own
; channel when it already plays, or else on channel 0).
fx_start:
        fx_take_channel .out
        mov ax, [si]                    ; start count
        mov dx, [bp+10]                  ; a: pitch for the continuous effects
        or dx, dx
        jz .nopitch
        call pitch_count
.nopitch:
        mov [fx_count+di], ax
        mov ax, [si+2]
        mov [fx_delta+di], ax
        mov al, [si+4]
        xor ah, ah
        mov [fx_left+di], ax
        test byte [si+5], 1             ; a click: one byte after a one-byte control word
        jz .out
        mov al, 0xA6
        out 0x43, al
        mov al, 0x12
        out 0x42, al
.out:   ret

; dx = pitch argument -> ax = count 40000 / (pitch / 4 + 10)
pitch_count:
        push dx
        push cx
        mov cx, dx
        shr cx, 1
        shr cx, 1
        add cx, 10
        mov ax, 40000
        xor dx, dx
        div cx
        pop cx
        pop dx
        ret

        driver_fx_find

; fn 0x02 (id): the effect stops.
fx_stop:
        mov si, ax
        call fx_find
        jc .out
        shl bx, 1
        mov word [fx_status+bx], 0
.out:   ret

; fn 0x04 (id, a, b): a playing effect takes a new pitch.
fx_change:
        mov si, ax
        call fx_find
        jc .out
        shl bx, 1
        mov dx, [bp+10]
        call pitch_count
        mov [fx_count+bx], ax
.out:   ret

; fn 0x06: one timer tick.
tick:
        tick_unless_paused
        ; The sound of this tick: the first playing effect, else the song's note.
        mov bx, 0
.pick:  cmp word [fx_status+bx], 0
        jne .fx
        add bx, 2
        cmp bx, FX_CHANNELS * 2
        jb .pick
        mov bx, [note]
        or bx, bx
        jz .quiet
        dec bx
        shl bx, 1
        mov ax, [pit_table+bx]
        cmp ax, [cur_count]
        je .gate
        mov [cur_count], ax
        mov al, 0xB6                    ; notes: control word, low byte, high byte
        out 0x43, al
        mov ax, [cur_count]
        out 0x42, al
        mov al, ah
        out 0x42, al
        jmp .gate
.fx:    mov ax, [fx_count+bx]
        cmp ax, [cur_count]
        je .gate
        mov [cur_count], ax
        out 0x42, al                    ; sweeps: the two bytes alone
        mov al, ah
        out 0x42, al
.gate:  call speaker_on
        ret
.quiet: call speaker_off
        ret

; The effects' sweeps and lengths.
fx_tick:
        xor bx, bx
.each:  cmp word [fx_status+bx], 0
        je .next
        mov ax, [fx_count+bx]
        add ax, [fx_delta+bx]
        cmp ax, 100
        jae .keep
        mov ax, 100
.keep:  mov [fx_count+bx], ax
        cmp word [fx_left+bx], 0        ; 0: plays until stopped
        je .next
        dec word [fx_left+bx]
        jnz .next
        mov word [fx_status+bx], 0
.next:  add bx, 2
        cmp bx, FX_CHANNELS * 2
        jb .each
        ret

; The song's events up to the next wait.
song_tick:
        song_tick_wait .out
        mov es, [song_seg]
        mov cx, MAX_EVENTS
.event: mov si, [song_pos]
        add si, [song_base]
        mov al, [es:si]
        inc word [song_pos]
        or al, al
        jz .end
        test al, 0x80
        jnz .cmd
        xor ah, ah                      ; 1..127: wait
        mov [song_wait], ax
        jmp .out
.cmd:   mov ah, al
        and ah, 0xF0
        cmp ah, 0x80
        je .on
        cmp ah, 0x90
        je .off
        cmp ah, 0xA0
        je .skip1                       ; instruments: nothing to do here
        cmp ah, 0xB0
        je .skip1                       ; drums: nothing to do here
        jmp .more
.on:    mov dl, [es:si+1]
        inc word [song_pos]
        test al, 0x0F
        jnz .more                       ; voice 0 only
        xor dh, dh
        cmp dx, 96
        jb .note
        mov dx, 95
.note:  inc dx
        mov [note], dx
        jmp .more
.off:   test al, 0x0F
        jnz .more
        mov word [note], 0
        jmp .more
.skip1: inc word [song_pos]
.more:  loop .event
.out:   ret
.end:   song_loop_or_stop .more, mov word [note], 0

speaker_on:
        cmp byte [gate], 1
        je .out
        mov byte [gate], 1
        in al, 0x61
        or al, 3
        out 0x61, al
.out:   ret

speaker_off:
        cmp byte [gate], 0
        je .out
        mov byte [gate], 0
        in al, 0x61
        and al, 0xFC
        out 0x61, al
        mov word [cur_count], 0
.out:   ret

        times 0x415 - ($ - $$) db 0
fx_status:      dw 0, 0, 0, 0           ; 0x415: id + 1 of each channel's effect, 0 = none
fx_count:       dw 0, 0, 0, 0
fx_delta:       dw 0, 0, 0, 0
fx_left:        dw 0, 0, 0, 0
song_seg:       dw 0
song_base:      dw 0
song_loop:      dw 0
song_wait:      dw 0
note:           dw 0                    ; note + 1 of voice 0, 0 = none
cur_count:      dw 0
paused:         db 0
gate:           db 0

; Effects 0..31: start count, change per tick, ticks (0 = until stopped), flags
; (bit 0: a click first).
fx_defs:
%assign i 0
%rep 32
  %if i == 3 || i == 4 || i == 5 || i == 25
        dw 1800 + i * 40, 0             ; warning tones
        db 0, 0, 0, 0
  %elif i == 20 || i == 23
        dw 9000, 0                      ; engines
        db 0, 0, 0, 0
  %elif i == 15 || i == 18
        dw 6000, 350                    ; explosions fall
        db 40, 0, 0, 0
  %elif i == 24
        dw 3000, 0                      ; guns
        db 6, 1, 0, 0
  %else
        dw 1200 + i * 90, 0xFFFF - i * 3
        db 20 + i, i & 1, 0, 0
  %endif
  %assign i i + 1
%endrep

pit_table:
        dw 36485, 34438, 32505, 30680, 28958, 27333, 25799, 24351, 22984, 21694, 20477, 19327
        dw 18243, 17219, 16252, 15340, 14479, 13667, 12900, 12176, 11492, 10847, 10238, 9664
        dw 9121, 8609, 8126, 7670, 7240, 6833, 6450, 6088, 5746, 5424, 5119, 4832
        dw 4561, 4305, 4063, 3835, 3620, 3417, 3225, 3044, 2873, 2712, 2560, 2416
        dw 2280, 2152, 2032, 1918, 1810, 1708, 1612, 1522, 1437, 1356, 1280, 1208
        dw 1140, 1076, 1016, 959, 905, 854, 806, 761, 718, 678, 640, 604
        dw 570, 538, 508, 479, 452, 427, 403, 380, 359, 339, 320, 302
        dw 285, 269, 254, 240, 226, 214, 202, 190, 180, 169, 160, 151

        times 0x752 - ($ - $$) db 0
song_active:    dw 0                    ; 0x752
song_pos:       dw 0                    ; 0x754: read offset in the song
