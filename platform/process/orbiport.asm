; ORBIPORT.COM: run by the board before and after every DOS program on the
; caller's line (dos_emulator.h).
;
; Before (no argument):
; - raises DTR and RTS on COM1 and COM2 and waits 150 ms: DOSBox's nullmodem
;   connects its line to the board only once DTR is up, and looks for that
;   every 50 ms, so a door that wrote at once would lose its first bytes;
; - stays resident with the BIOS serial services (interrupt 14h, functions
;   0 to 3) as the PC's BIOS has them, driving the UART itself: DOSBox's own
;   send and receive fail at once whenever the carrier is present, which on
;   the board's line it always is. Other functions go on to the handler that
;   was there, and a FOSSIL driver loaded afterwards takes them all over.
;
; After (any argument): waits until the UARTs have sent their last byte (2 s
; at most, for a line that never drains), then 50 ms more for DOSBox to pass
; it on, so that the emulator's end loses none of what the program wrote.
;
; The emulator's clock counts the waits, so a slow host waits as long as the
; emulator needs. A COM port that is not there reads all ones: drained.
        org 100h
        jmp start

; --- The resident part: interrupt 14h ---------------------------------------

old_int14       dd 0
port_base       dw 0            ; the port of the call in hand
ticks_left      dw 0            ; its time-out, in clock ticks
wanted          db 0            ; the status bits waited for

; 110 to 9600 bit/s, as the BIOS numbers them in AL's top three bits.
divisors        dw 1047, 768, 384, 192, 96, 48, 24, 12

int14:
        cmp ah, 3
        ja .other
        cmp dx, 3
        ja .other
        sti
        push bx
        push cx
        push dx
        push si
        push ds
        mov bx, 40h
        mov ds, bx
        mov si, dx
        mov cl, [si + 7Ch]      ; the port's time-out in seconds
        shl si, 1
        mov bx, [si]            ; the port's address
        pop ds
        test bx, bx
        jz .done                ; no such port: nothing changes
        mov [cs:port_base], bx
        xor ch, ch
        mov si, cx              ; seconds * 18 ticks
        shl cx, 4
        shl si, 1
        add cx, si
        mov [cs:ticks_left], cx
        cmp ah, 1
        jb .init
        je .send
        cmp ah, 2
        je .receive
        call status
        jmp .done
.init:
        call init_port
        jmp .done
.send:
        call send_byte
        jmp .done
.receive:
        call receive_byte
.done:
        pop si
        pop dx
        pop cx
        pop bx
        iret
.other:
        jmp far [cs:old_int14]

; AH = line status, AL = modem status.
status:
        mov dx, [cs:port_base]
        add dx, 5
        in al, dx
        mov ah, al
        inc dx
        in al, dx
        ret

; AL: speed, parity, stop bits and word length, as the BIOS takes them.
init_port:
        mov ah, al
        mov dx, [cs:port_base]
        add dx, 3
        mov al, 80h             ; the divisor latch
        out dx, al
        mov al, ah
        mov cl, 5
        shr al, cl
        xor bh, bh
        mov bl, al
        shl bx, 1
        mov bx, [cs:divisors + bx]
        mov dx, [cs:port_base]
        mov al, bl
        out dx, al
        inc dx
        mov al, bh
        out dx, al
        add dx, 2
        mov al, ah
        and al, 1Fh             ; the line settings, the latch closed
        out dx, al
        sub dx, 2
        xor al, al              ; no interrupts
        out dx, al
        jmp status

; Waits until the register at DX shows every bit of [wanted]; carry set when
; the time-out passes first.
wait_for:
        push ds
        push bx
        push cx
        mov bx, 40h
        mov ds, bx
        mov bx, [6Ch]           ; the clock's ticks
        mov cx, [cs:ticks_left]
.look:
        in al, dx
        and al, [cs:wanted]
        cmp al, [cs:wanted]
        je .there
        mov ax, [6Ch]
        sub ax, bx
        cmp ax, cx
        jb .look
        stc
        jmp .back
.there:
        clc
.back:
        pop cx
        pop bx
        pop ds
        ret

; Sends AL once DSR and CTS are up and the transmitter has room; AH = line
; status, bit 7 set on a time-out.
send_byte:
        push ax
        mov dx, [cs:port_base]
        add dx, 4
        in al, dx
        or al, 03h              ; DTR and RTS
        out dx, al
        add dx, 2
        mov byte [cs:wanted], 30h
        call wait_for
        jc .late
        dec dx
        mov byte [cs:wanted], 20h
        call wait_for
        jc .late
        pop ax
        mov dx, [cs:port_base]
        out dx, al
        push ax
        add dx, 5
        in al, dx
        mov bl, al
        pop ax
        mov ah, bl
        ret
.late:
        mov dx, [cs:port_base]
        add dx, 5
        in al, dx
        mov bl, al
        pop ax
        mov ah, bl
        or ah, 80h
        ret

; AL = the byte received once DSR is up; AH = the line's error bits, bit 7
; set on a time-out.
receive_byte:
        mov dx, [cs:port_base]
        add dx, 4
        in al, dx
        or al, 01h              ; DTR
        out dx, al
        add dx, 2
        mov byte [cs:wanted], 20h
        call wait_for
        jc .late
        dec dx
        mov byte [cs:wanted], 01h
        call wait_for
        jc .late
        in al, dx
        and al, 1Eh
        mov ah, al
        mov dx, [cs:port_base]
        in al, dx
        ret
.late:
        mov dx, [cs:port_base]
        add dx, 5
        in al, dx
        mov ah, al
        or ah, 80h
        ret

resident_end:

; --- Run once ----------------------------------------------------------------

start:
        cmp byte [80h], 0       ; the command tail's length
        jne after

        mov dx, 3FCh            ; COM1's modem control register
        mov al, 03h             ; DTR and RTS
        out dx, al
        mov dx, 2FCh            ; COM2's
        out dx, al

        mov ax, 3514h           ; the handler there now
        int 21h
        mov [old_int14], bx
        mov [old_int14 + 2], es
        mov ax, 2514h
        mov dx, int14
        int 21h

        mov ah, 86h             ; the BIOS wait: CX:DX microseconds
        mov cx, 2               ; 2 * 65536 + 49F0h = 150,000
        mov dx, 49F0h
        int 15h
        mov ax, 3100h           ; stays resident, errorlevel 0
        mov dx, (resident_end - $$ + 100h + 15) / 16
        int 21h

after:
        mov bx, 2000            ; milliseconds at most
.look:
        mov dx, 3FDh            ; COM1's line status
        in al, dx
        test al, 40h            ; transmitter empty
        jz .later
        mov dx, 2FDh            ; COM2's
        in al, dx
        test al, 40h
        jnz .drained
.later:
        mov ah, 86h
        xor cx, cx
        mov dx, 1000
        int 15h
        dec bx
        jnz .look
.drained:
        mov ah, 86h
        xor cx, cx              ; 50,000 microseconds
        mov dx, 0C350h
        int 15h
        mov ax, 4C00h
        int 21h
