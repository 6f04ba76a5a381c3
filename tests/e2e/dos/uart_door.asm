; UARTDOOR.COM: a test door that drives the 8250's registers itself, as most
; DOS doors do: 115,200 bit/s, 8 N 1, DTR, RTS and OUT2 up, no interrupts;
; it polls the line status for room and for bytes, and ends when the modem
; status shows the carrier gone.
%include "door.inc"

door_name db "UART door", 0
base      dw 3F8h

init_port:
        cmp byte [com_port], 2
        jne .com1
        mov word [base], 2F8h
.com1:
        mov dx, [base]
        add dx, 3
        mov al, 80h             ; the divisor latch
        out dx, al
        sub dx, 3
        mov al, 1               ; 115,200 bit/s
        out dx, al
        inc dx
        xor al, al
        out dx, al
        add dx, 2
        mov al, 03h             ; 8 N 1
        out dx, al
        inc dx
        mov al, 0Bh             ; DTR, RTS, OUT2
        out dx, al
        mov dx, [base]
        inc dx
        xor al, al              ; no interrupts
        out dx, al
        ret

send_byte:
        push dx
        push ax
        mov dx, [base]
        add dx, 5
.wait:
        in al, dx
        test al, 20h            ; room in the transmitter
        jz .wait
        pop ax
        mov dx, [base]
        out dx, al
        pop dx
        ret

receive_byte:
        push dx
.wait:
        mov dx, [base]
        add dx, 6
        in al, dx
        test al, 80h            ; the carrier
        jz .gone
        dec dx
        in al, dx
        test al, 01h            ; a byte received
        jz .wait
        mov dx, [base]
        in al, dx
        pop dx
        clc
        ret
.gone:
        pop dx
        stc
        ret
