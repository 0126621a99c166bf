! Reference table of formatted records as gfortran writes and reads them.
!
! Regenerate the fixture from the source tree's top directory with
!   gfortran -J /tmp -o /tmp/rc tools/record_cases.f90 && /tmp/rc > tests/fixtures/records_gfortran.txt
!
! Every case is self-describing, so the C++ test needs no copy of the cases:
!   CASE <n> WRITE / LAYOUT <layout> / VALUES <count> / one line per value:
!     "I <integer>", "R <hex bits of a real(4)>", "D <hex bits of a real(8)>",
!     "A <length> <text>" (the text without its trailing blanks, the length
!     says how many there are) / RECORDS <count> / each record between '|'.
!   CASE <n> READ / LAYOUT <layout> / RECORD |<text>| / STATUS <-1, 0 or 1> /
!     TARGETS <count> / one line per target ("I", "R" or "A" form as above,
!     the value after the read; targets start as -777).
!   CASE <n> FREE / LINES <count> or INTERNAL 1 / each line between '|' /
!     then per read: READ <count> <types> / STATUS <sign> / one line per target
!     (targets start as -777 before every read) / and finally END.
! The records of a write are taken back from a scratch file, so that the
! record ends (trailing blanks, blanks of nX) are those of an external file.
module rc
  implicit none
  integer, parameter :: u = 20, lu = 21
  integer :: ncase = 0
  character(len=600) :: lay
  character(len=300) :: vals(400), res(400)
  integer :: nv = 0, nres = 0
contains

  function itoa(i) result(s)
    integer(8), intent(in) :: i
    character(len=:), allocatable :: s
    character(len=24) :: b
    write (b, '(I0)') i
    s = trim(b)
  end function

  subroutine begin(f)
    character(len=*), intent(in) :: f
    lay = f
    nv = 0
    open (u, status='scratch', form='formatted', action='readwrite')
  end subroutine

  subroutine vi(x)
    integer(8), intent(in) :: x
    nv = nv + 1
    vals(nv) = 'I '//itoa(x)
  end subroutine

  subroutine vr(x)
    real(4), intent(in) :: x
    nv = nv + 1
    write (vals(nv), '("R ", Z8.8)') transfer(x, 0_4)
  end subroutine

  subroutine vd(x)
    real(8), intent(in) :: x
    nv = nv + 1
    write (vals(nv), '("D ", Z16.16)') transfer(x, 0_8)
  end subroutine

  subroutine va(x)
    character(len=*), intent(in) :: x
    nv = nv + 1
    vals(nv) = 'A '//itoa(int(len(x), 8))//' '//x
  end subroutine

  ! Prints the case: layout, values, and the records read back.
  subroutine finish()
    character(len=2000) :: buf
    character(len=2000) :: recs(200)
    integer :: lens(200), n, ios, sz, k
    rewind (u)
    n = 0
    do
      read (u, '(A)', advance='no', size=sz, iostat=ios) buf
      if (is_iostat_end(ios)) exit
      n = n + 1
      recs(n) = buf
      lens(n) = sz
    end do
    close (u)
    ncase = ncase + 1
    write (*, '("CASE ", I0, " WRITE")') ncase
    write (*, '("LAYOUT ", A)') trim(lay)
    write (*, '("VALUES ", I0)') nv
    do k = 1, nv
      write (*, '(A)') trim(vals(k))
    end do
    write (*, '("RECORDS ", I0)') n
    do k = 1, n
      write (*, '("|", A, "|")') recs(k)(1:lens(k))
    end do
  end subroutine

  subroutine cn(f)
    character(len=*), intent(in) :: f
    call begin(f)
    write (u, lay)
    call finish()
  end subroutine

  subroutine ci(f, a)
    character(len=*), intent(in) :: f
    integer, intent(in) :: a(:)
    integer :: k
    call begin(f)
    do k = 1, size(a)
      call vi(int(a(k), 8))
    end do
    write (u, lay) (int(a(k), 8), k=1, size(a))
    call finish()
  end subroutine

  subroutine ci8(f, a)
    character(len=*), intent(in) :: f
    integer(8), intent(in) :: a(:)
    integer :: k
    call begin(f)
    do k = 1, size(a)
      call vi(a(k))
    end do
    write (u, lay) a
    call finish()
  end subroutine

  subroutine cr(f, a)
    character(len=*), intent(in) :: f
    real(4), intent(in) :: a(:)
    integer :: k
    call begin(f)
    do k = 1, size(a)
      call vr(a(k))
    end do
    write (u, lay) a
    call finish()
  end subroutine

  subroutine cd(f, a)
    character(len=*), intent(in) :: f
    real(8), intent(in) :: a(:)
    integer :: k
    call begin(f)
    do k = 1, size(a)
      call vd(a(k))
    end do
    write (u, lay) a
    call finish()
  end subroutine

  subroutine ca(f, a)
    character(len=*), intent(in) :: f
    character(len=*), intent(in) :: a(:)
    integer :: k
    call begin(f)
    do k = 1, size(a)
      call va(a(k))
    end do
    write (u, lay) a
    call finish()
  end subroutine

  ! ---- input cases ----

  subroutine ri(x)
    integer, intent(in) :: x
    nres = nres + 1
    res(nres) = 'I '//itoa(int(x, 8))
  end subroutine

  subroutine rr(x)
    real(4), intent(in) :: x
    nres = nres + 1
    write (res(nres), '("R ", Z8.8)') transfer(x, 0_4)
  end subroutine

  subroutine ra(x)
    character(len=*), intent(in) :: x
    nres = nres + 1
    res(nres) = 'A '//itoa(int(len(x), 8))//' '//x
  end subroutine

  integer function sgn(ios)
    integer, intent(in) :: ios
    sgn = 0
    if (ios > 0) sgn = 1
    if (ios < 0) sgn = -1
  end function

  subroutine print_read(f, record, ios)
    character(len=*), intent(in) :: f, record
    integer, intent(in) :: ios
    integer :: k
    ncase = ncase + 1
    write (*, '("CASE ", I0, " READ")') ncase
    write (*, '("LAYOUT ", A)') f
    write (*, '("RECORD |", A, "|")') record
    write (*, '("STATUS ", I0)') sgn(ios)
    write (*, '("TARGETS ", I0)') nres
    do k = 1, nres
      write (*, '(A)') trim(res(k))
    end do
    nres = 0
  end subroutine

  ! (A4, 2F10.4, I1): the chemical-symbol line of X-ray runs.
  subroutine rd_sym(record)
    character(len=*), intent(in) :: record
    character(len=4) :: s
    real :: a, b
    integer :: k, ios
    character(len=*), parameter :: f = '(A4, 2F10.4, I1)'
    s = '-777'; a = -777; b = -777; k = -777
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    read (lu, f, iostat=ios) s, a, b, k
    close (lu)
    call ra(s); call rr(a); call rr(b); call ri(k)
    call print_read(f, record, ios)
  end subroutine

  ! (A4, F10.4, 10X, I1): the chemical-symbol line of neutron runs.
  subroutine rd_symn(record)
    character(len=*), intent(in) :: record
    character(len=4) :: s
    real :: a
    integer :: k, ios
    character(len=*), parameter :: f = '(A4, F10.4, 10X, I1)'
    s = '-777'; a = -777; k = -777
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    read (lu, f, iostat=ios) s, a, k
    close (lu)
    call ra(s); call rr(a); call ri(k)
    call print_read(f, record, ios)
  end subroutine

  ! A layout of one kind of field: n integers (kind 1) or n reals (kind 2).
  subroutine rd_n(f, record, kind, n)
    character(len=*), intent(in) :: f, record
    integer, intent(in) :: kind, n
    integer :: iv(20), ios, k
    real :: rv(20)
    iv = -777; rv = -777
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    if (kind == 1) then
      read (lu, f, iostat=ios) iv(1:n)
    else
      read (lu, f, iostat=ios) rv(1:n)
    end if
    close (lu)
    do k = 1, n
      if (kind == 1) call ri(iv(k))
      if (kind == 2) call rr(rv(k))
    end do
    call print_read(f, record, ios)
  end subroutine

  ! (3I4, 2F9.2, I3, 5F8.3, I7): a record of the neutron data file.
  subroutine rd_neu(record)
    character(len=*), intent(in) :: record
    integer :: h(3), kf, last, ios, k
    real :: x(2), p(5)
    character(len=*), parameter :: f = '(3I4, 2F9.2, I3, 5F8.3, I7)'
    h = -777; x = -777; kf = -777; p = -777; last = -777
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    read (lu, f, iostat=ios) h, x, kf, p, last
    close (lu)
    do k = 1, 3
      call ri(h(k))
    end do
    call rr(x(1)); call rr(x(2)); call ri(kf)
    do k = 1, 5
      call rr(p(k))
    end do
    call ri(last)
    call print_read(f, record, ios)
  end subroutine

  ! (10X, 3I5, 1X, A1, 13X, I3, F6.0, F7.0, F6.0): a diffractometer record.
  subroutine rd_cad(record)
    character(len=*), intent(in) :: record
    integer :: h(3), n, ios, k
    character(len=1) :: flag
    real :: b1, pk, b2
    character(len=*), parameter :: f = '(10X, 3I5, 1X, A1, 13X, I3, F6.0, F7.0, F6.0)'
    h = -777; n = -777; flag = '?'; b1 = -777; pk = -777; b2 = -777
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    read (lu, f, iostat=ios) h, flag, n, b1, pk, b2
    close (lu)
    do k = 1, 3
      call ri(h(k))
    end do
    call ra(flag); call ri(n); call rr(b1); call rr(pk); call rr(b2)
    call print_read(f, record, ios)
  end subroutine

  ! (A8) and (A12): texts, blank-padded.
  subroutine rd_a8(record)
    character(len=*), intent(in) :: record
    character(len=8) :: s
    integer :: ios
    s = '-777'
    open (lu, status='scratch')
    write (lu, '(A)') record
    rewind (lu)
    read (lu, '(A8)', iostat=ios) s
    close (lu)
    call ra(s)
    call print_read('(A8)', record, ios)
  end subroutine

  ! ---- list-directed input ----

  subroutine free_begin(lines, n)
    character(len=*), intent(in) :: lines(:)
    integer, intent(in) :: n
    integer :: k
    ncase = ncase + 1
    write (*, '("CASE ", I0, " FREE")') ncase
    write (*, '("LINES ", I0)') n
    open (lu, status='scratch')
    do k = 1, n
      write (*, '("|", A, "|")') trim(lines(k))
      write (lu, '(A)') trim(lines(k))
    end do
    rewind (lu)
  end subroutine

  ! One free read of na reals, nb integers, nc reals (in that order).
  subroutine free_read(unit, text, na, nb, nc)
    integer, intent(in) :: unit, na, nb, nc
    character(len=*), intent(in) :: text
    integer :: iv(40), ios, k
    real :: rv(80)
    character(len=120) :: types
    iv = -777; rv = -777
    if (unit > 0) then
      read (unit, *, iostat=ios) rv(1:na), iv(1:nb), rv(na + 1:na + nc)
    else
      read (text, *, iostat=ios) rv(1:na), iv(1:nb), rv(na + 1:na + nc)
    end if
    types = repeat('R', na)//repeat('I', nb)//repeat('R', nc)
    write (*, '("READ ", I0, 1X, A)') na + nb + nc, trim(types)
    write (*, '("STATUS ", I0)') sgn(ios)
    do k = 1, na
      call rr(rv(k))
    end do
    do k = 1, nb
      call ri(iv(k))
    end do
    do k = 1, nc
      call rr(rv(na + k))
    end do
    do k = 1, nres
      write (*, '(A)') trim(res(k))
    end do
    nres = 0
  end subroutine

  subroutine free_end()
    close (lu)
    write (*, '("END")')
  end subroutine

  ! An internal read from one text.
  subroutine free_internal(text, na, nb, nc)
    character(len=*), intent(in) :: text
    integer, intent(in) :: na, nb, nc
    ncase = ncase + 1
    write (*, '("CASE ", I0, " FREE")') ncase
    write (*, '("INTERNAL 1")')
    write (*, '("|", A, "|")') text
    call free_read(0, text, na, nb, nc)
    write (*, '("END")')
  end subroutine

end module rc

program record_cases
  use rc
  implicit none
  character(len=12), parameter :: ffmt(10) = [character(len=12) :: '(F5.2)', '(F4.2)', &
                                  '(F8.3)', '(F3.0)', '(F10.4)', '(F12.6)', '(F6.1)', &
                                  '(F20.2)', '(F3.1)', '(F7.2)']
  character(len=12), parameter :: efmt(6) = [character(len=12) :: '(E10.4)', '(E9.4)', &
                                  '(E10.2)', '(E12.5)', '(E8.1)', '(E15.7)']
  real(4) :: fv(24), ev(14), pinf, ninf, qnan
  real(8) :: dv(8)
  character(len=3) :: tr(3, 24)
  character(len=2) :: co(3, 3, 24)
  character(len=400) :: symlay
  character(len=72) :: lines(12)
  integer :: i, j, k, n, nsym(4)
  integer(8) :: h8, m8, s8
  real(4) :: secs
  real(4), parameter :: sym12(24) = [0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, &
                                     0.5, -1.0, 0.0, 0.0, 0.5, 0.0, -1.0, 0.0, 0.5, 0.0, 0.0, -1.0]

  pinf = transfer(int(z'7F800000', 4), 1.0)
  ninf = transfer(int(z'FF800000', 4), 1.0)
  qnan = transfer(int(z'7FC00000', 4), 1.0)

  ! ---- I fields ----
  call ci('(I3)', [5])
  call ci('(I3)', [-5])
  call ci('(I3)', [0])
  call ci('(I1)', [0])
  call ci('(I3)', [-12])
  call ci('(I3)', [-123])
  call ci('(I3)', [1000])
  call ci('(I2)', [-1])
  call ci('(I2)', [-10])
  call ci('(I1)', [-1])
  call ci('(I5)', [12345])
  call ci('(I5)', [123456])
  call ci('(I10)', [-2147483647 - 1])
  call ci8('(I20)', [-9223372036854775807_8 - 1_8])
  call ci8('(I12)', [99999999999_8])
  call ci8('(I12)', [999999999999_8])
  call ci('(3I4)', [1, -22, 333])
  call ci('(3I3)', [100, -10, 1000])
  call ci('(I5.3)', [4])
  call ci('(I5.3)', [-4])
  call ci('(I4, I1, I2)', [7, 8, 99])

  ! ---- F fields: values x layouts ----
  fv = [0.125, 0.5, 2.5, 1.005, 0.0049999, -0.5, -0.0, -0.004, 99.95, 1e12, 0.1, &
        123456.7, -1234.5, 3.14159, 0.375, 1.5, -0.05, 0.0, 9.999, -9.999, 1e-10, &
        -1e-10, 2.675, 0.045]
  do j = 1, size(ffmt)
    do i = 1, size(fv)
      if (mod(i + j, 3) /= 0 .and. j > 4) cycle  ! a sample of the wider layouts
      call cr(trim(ffmt(j)), [fv(i)])
    end do
  end do
  call cr('(F8.3)', [pinf])
  call cr('(F8.3)', [ninf])
  call cr('(F3.3)', [ninf])
  call cr('(F8.3)', [qnan])
  call cr('(F2.1)', [0.01])
  call cr('(F1.0)', [0.01])
  call cr('(F2.0)', [0.01])
  call cr('(F2.0)', [-0.01])
  call cr('(F3.1)', [-0.01])
  call cr('(F4.1)', [99.95])
  call cr('(F4.1)', [99.94])
  call cr('(F60.10)', [huge(1.0)])
  call cr('(F25.20)', [0.1])
  call cr('(F10.0)', [-0.4])
  call cr('(F6.3)', [-0.0005])
  call cr('(F6.3)', [0.0005])
  call cr('(F6.3)', [0.0015])
  call cd('(F8.2)', [1.005d0])
  call cd('(F8.2)', [0.125d0])
  call cd('(F30.25)', [0.1d0])
  call cd('(F12.3)', [-0.0d0])
  call cd('(F12.3)', [1d10])
  call cd('(F12.3)', [1d9])
  call cd('(F6.2)', [-9.995d0])
  call cd('(F6.2)', [-99.995d0])

  ! ---- E fields ----
  ev = [1.0, -1.0, 0.0, -0.0, 9.9996, 0.99951, 1e-30, 3e38, 1.4e-38, 123456.7, &
        -0.00012345, 0.5, 1e12, 5e-6]
  do j = 1, size(efmt)
    do i = 1, size(ev)
      if (mod(i + j, 2) /= 0 .and. j > 2) cycle
      call cr(trim(efmt(j)), [ev(i)])
    end do
  end do
  call cr('(E10.3)', [transfer(1_4, 1.0)])
  call cr('(E10.3)', [tiny(1.0)])
  call cr('(E10.4)', [pinf])
  call cr('(E10.4)', [qnan])
  call cd('(E10.3)', [1d150])
  call cd('(E10.3)', [1d-150])
  call cd('(E12.3)', [9.9996d99])
  call cd('(E12.3)', [9.9996d-100])
  call cd('(E12.3)', [1d-99])
  call cd('(E12.3)', [1d-100])
  call cd('(E12.3)', [-1d300])
  call cd('(E10.1)', [0.05d0])
  call cd('(E10.1)', [0.95d0])

  ! ---- A fields ----
  call ca('(A3)', ['abcdef'])
  call ca('(A8)', ['abc'])
  call ca('(A3)', ['abc'])
  call ca('(A)', ['abc  '])
  call ca('(A, A)', ['ab', 'cd'])
  call ca('(A1, A2, A4)', ['xyz', 'xyz', 'xyz'])
  call ca('(2A5)', ['Fe  ', 'O2- '])
  call begin('(A10, "|")')
  call va('')
  write (u, lay) ''
  call finish()
  call begin('(A, "|", A2, "|")')
  call va(''); call va('')
  write (u, lay) '', ''
  call finish()
  call ca('(3X, A)', ['x'])

  ! ---- nX and texts ----
  call ci('(I3, 5X)', [1])
  call ci('(I3, 5X, "a")', [1])
  call ci('(5X, I3)', [1])
  call ci('(2I3, 5X)', [1, 2, 3])
  call ci('(2I3, 5X, "a")', [1, 2, 3])
  call ci('(I3, 5X, /, I3)', [1, 2])
  call ci('(I2, 1X, I2, 10X)', [1, 2])
  call ci('(I3, " abc", I3, " def")', [1])
  call ci('(I3, " abc", I3, " def")', [1, 2])
  call cn('(" x", I3, " y")')
  call ci('(I3, "a""b", '' c''''d'')', [1])
  call ci('("a", "b", I2)', [1])
  call ci('(" Maximum possible h, k, l  :", 3I5)', [3, 4, 5])
  call cn('(/, " Psi-range is out of -180. to 180.")')
  call cn('(/, "                        or")')
  call cn('( /, /, " Dynamical array allocation failed", /, " Number of atoms is to large", /,' &
          //' " Please contact the author of KORVA-xx!" )')

  ! ---- slashes ----
  call cn('(/)')
  call cn('(/, /)')
  call cn('(//, "a", //)')
  call cn('(2/, "b")')
  call cn('("a", /, /, /, "b")')
  call cn('("a"/"b"/)')
  call ci('(I2, /)', [1])
  call ci('(I2, /)', [1, 2])
  call ci('(I2, :, /)', [1, 2])
  call ci('(/, I2, /, /, I2)', [1, 2])
  call cn('(I3)')
  call cn('()')

  ! ---- repeat counts, groups, reversion, colon ----
  call ci('(3("x", I1))', [1, 2, 3, 4])
  call ci('(I3, 2(I2, I2), "e")', [(k, k=1, 12)])
  call ci('(I3, 2(I2, I2, :, "x"), "e")', [(k, k=1, 6)])
  call ci('(I3, 2(I2, I2, :, "x"), "e")', [(k, k=1, 5)])
  call ci('(2(1X, "(", 2I2, ")"), "!")', [(k, k=1, 7)])
  call ci('(I2, (1X, 2(I2, "a")), " z")', [(k, k=1, 7)])
  call ci('(I2, 3(1X, (I2, "a")), " z")', [(k, k=1, 9)])
  call ci('(I2, 2(1X, (I2, "a")), (I2, "b"), " z")', [(k, k=1, 9)])
  call ci('(2(2(I2, "-"), "|"))', [(k, k=1, 10)])
  call ci('(4I3)', [(k, k=1, 10)])
  call ci('(4I3, :, " more")', [(k, k=1, 4)])
  call ci('(4I3, :, " more")', [(k, k=1, 5)])
  call ci('(4I3, " more")', [(k, k=1, 4)])
  call ci('(I3, :, " abc")', [1])
  call ci('(I3, :, " abc", I3)', [1, 2])
  call ci('(" n=", I2, :, " m=", I2)', [1])
  call ci('(5(I2, :, ","))', [1, 2, 3])
  call ci('(5(I2, :, ","))', [1, 2, 3, 4, 5, 6, 7])
  call ci('(I1, 2(" [", I1, "]"), /, "tail")', [(k, k=1, 9)])
  call cr('(4(2F8.1, " l"))', [(real(k) * 1.5, k=1, 10)])
  call cr('(4(2F8.1, " l"))', [real(4) ::])
  call cr('(5(2F6.1, " l"))', [(real(k) * 0.25 - 1.0, k=1, 14)])
  call cr('(10F7.3)', [(real(k) / 7.0, k=1, 23)])
  call ci('(2I3)', [integer ::])
  call ci('(I3, 2(/, 2I2))', [(k, k=1, 11)])
  call cd('(2(F6.2, 1X))', [1.5d0, 2.25d0, 3.125d0])

  ! ---- layouts of the listing ----
  call cr('( /, " UB-matrix:", /, 1(3F12.6) )', [0.0123456, -0.1, 0.25, 1.0, -0.987654, &
          0.000001, 0.3333333, 12.5, -123.456789])
  call cr('( /, " UB-matrix:", /, 1(3F12.6) )', [real(4) ::])
  call cr('( /, " Reciprocal lattice constants calculated from the ", "UB-matrix", /, 3F10.4,' &
          //' 2X, 3F10.2 )', [0.1743, 0.1743, 0.1743, 90.0, 90.0, 90.0])
  call begin('( I4, " symmetry lines:", /, 1(3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0) )')
  call vi(2_8)
  do k = 1, 24
    call vr(sym12(k))
  end do
  write (u, lay) 2_8, sym12
  call finish()
  call begin('( /, " CPU-time since program start:", I3, 2X, "hours", I5, 2X, "minutes", F7.2, 2X,' &
             //' "seconds" )')
  h8 = 1; m8 = 23; s8 = 0; secs = 45.678
  call vi(h8); call vi(m8); call vr(secs)
  write (u, lay) h8, m8, secs
  call finish()
  call begin('( /, " CPU-time since program start:", I3, 2X, "hours", I5, 2X, "minutes", F7.2, 2X,' &
             //' "seconds" )')
  h8 = 1000; m8 = 0; secs = 0.004
  call vi(h8); call vi(m8); call vr(secs)
  write (u, lay) h8, m8, secs
  call finish()
  call ci('( 31X, "Date: ", I2, " . ", I2, " . ", I2, /, 31X, "Time: ", I2, " . ", I2, " . ", I2 )', &
          [7, 3, 24, 9, 5, 0])
  call ci('( 31X, "Date: ", I2, " . ", I2, " . ", I2, /, 31X, "Time: ", I2, " . ", I2, " . ", I2 )', &
          [31, 12, 99, 23, 59, 59])
  call begin('( " Space-group-Nr.   : ", I3, 5X, " Centrosymmetric     Space-group: ", A30 )')
  call vi(225_8); call va('F m 3 m')
  write (u, lay) 225_8, 'F m 3 m'
  call finish()
  call begin('( /, 1X, A4, ":", I3, " atoms with atomic number", I3, /, /, " f'':", F8.4, 5X,' &
             //' "f'''':", F8.4 )')
  call va('Si  '); call vi(8_8); call vi(14_8); call vr(0.2442); call vr(-0.3256)
  write (u, lay) 'Si  ', 8_8, 14_8, 0.2442, -0.3256
  call finish()
  call begin('(" Scale factor estimated from the incident intensity I0:", /, " I0 (counts * mm-2 *' &
             //' sec-1)        :", E10.4, /, " Volume of the sample (mm-3)       :", E10.4, 5X,' &
             //' " (Radius of the sample (mm):", F10.4, " )")')
  call vr(2e7); call vr(4.18879e-3); call vr(0.1)
  write (u, lay) 2e7, 4.18879e-3, 0.1
  call finish()
  call begin('(" ", 3I3, F8.3, 2F10.2, F8.4, 2F8.2, F8.2, F10.4, F10.2, E10.2)')
  call vi(2_8); call vi(-2_8); call vi(0_8)
  call vr(14.2217); call vr(123456.78); call vr(45.6789); call vr(1.0234); call vr(2.5)
  call vr(0.98765); call vr(12.345); call vr(0.98765); call vr(1.2345); call vr(3.3e5)
  write (u, lay) 2_8, -2_8, 0_8, 14.2217, 123456.78, 45.6789, 1.0234, 2.5, 0.98765, &
    12.345, 0.98765, 1.2345, 3.3e5
  call finish()
  call begin('(2(3I4, F8.2, F7.1, F7.2), 2F12.2, 2F6.2, A5, F6.3, F8.2, F9.3)')
  call vi(1_8); call vi(-1_8); call vi(2_8); call vr(12.5); call vr(-170.25); call vr(33.33)
  call vi(0_8); call vi(3_8); call vi(-3_8); call vr(7.125); call vr(45.0); call vr(12.0)
  call vr(1234.5); call vr(-0.001); call vr(0.5); call vr(1.25); call va(' *')
  call vr(0.12345); call vr(-12.5); call vr(359.9999)
  write (u, lay) 1_8, -1_8, 2_8, 12.5, -170.25, 33.33, 0_8, 3_8, -3_8, 7.125, 45.0, 12.0, &
    1234.5, -0.001, 0.5, 1.25, ' *', 0.12345, -12.5, 359.9999
  call finish()
  call begin('(A30, I4, A18)')
  call va('/Times-Roman findfont'); call vi(14_8); call va(' scalefont setfont')
  write (u, lay) '/Times-Roman findfont', 14_8, ' scalefont setfont'
  call finish()
  call ca('(90A1)', [('x', k=1, 95)])
  call ca('(4A17)', ['/m  {moveto} def ', '/l  {lineto} def ', '/s  {show  } def ', &
          '/st {stroke} def '])
  call cr('("newpath ", 2F6.1, " m  0 ", F6.1, " rl ", F6.1, " 0 rl", " 0 ", F6.1,' &
          //' " rl closepath ", /, "  0.5 setlinewidth st")', [28.3, 56.7, 425.2, 680.3, -425.2])
  call cr('(F10.3, 2F20.4)', [-12.5, 1234.56789, 1e20])
  call cr('(" Reference direction       :", 3F5.1, 3X, /, " next")', [1.0, 0.0, -1.0])
  call begin('(/, /, 5X, A, /, " there is no such file or directory, or the file is empty,", /,' &
             //' " check your input!")')
  call va('psi.ps                                                                  ')
  write (u, lay) 'psi.ps                                                                  '
  call finish()

  ! The symmetry-operator record: four operators per line, joined by ";".
  symlay = '( I3, " symmetry operators:", /, 1(A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";",' &
           //' 2X, A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";", 2X, A3, 3A2, ",", A3, 3A2, ",",' &
           //' A3, 3A2, :, ";", 2X, A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";") )'
  do n = 1, 24
    do i = 1, 3
      tr(i, n) = '   '
      if (mod(n + i, 4) == 0) tr(i, n) = '1/2'
      if (mod(n + i, 5) == 0) tr(i, n) = '1/4'
      do j = 1, 3
        co(j, i, n) = '  '
        if (i == j) co(j, i, n) = '+'//achar(iachar('x') + j - 1)
        if (i == j .and. mod(n, 2) == 0) co(j, i, n) = '-'//achar(iachar('x') + j - 1)
      end do
    end do
  end do
  nsym = [1, 4, 5, 24]
  do k = 1, 4
    n = nsym(k)
    call begin(trim(symlay))
    call vi(int(n, 8))
    do i = 1, n
      do j = 1, 3
        call va(tr(j, i))
        call va(co(1, j, i)); call va(co(2, j, i)); call va(co(3, j, i))
      end do
    end do
    write (u, lay) n, ((tr(j, i), co(:, j, i), j=1, 3), i=1, n)
    call finish()
  end do

  ! ---- fixed-format input ----
  call rd_sym('Fe    1.5000   -0.2500 1')
  call rd_sym('O2-  15000    -2500')
  call rd_sym('Si')
  call rd_sym('')
  call rd_sym('Cu    1 .  5      2 5  0')
  call rd_sym('Mo   -1.5E-1    1.5D1  0')
  call rd_sym('Ag   12345678901234567891')
  call rd_sym('Cu      -.5       +.25 9')
  call rd_sym('Cu      1.0x      0.0  0')
  call rd_sym('Cu      1.0       0.0  x')
  call rd_sym('Cu      1.2.3     0.0  0')
  call rd_sym('Cu      1.5+2     25-1 0')
  call rd_sym('Cu         -          .0')
  call rd_sym('Cu          E3      1e 0')
  call rd_symn('Fe    9.4500          1')
  call rd_symn('Ni   10.3')
  call rd_symn('H    -3.7390          0')
  call rd_n('(10F8.0)', '     12.     345    1e3 -1.5e-2  ' // '    7  ', 2, 10)
  call rd_n('(3F8.1)', '   1.5      15 -     2', 2, 3)
  call rd_n('(3I4)', '   1  -2 3 4', 1, 3)
  call rd_n('(3I4)', '  1.', 1, 3)
  call rd_n('(3I4)', '   +   - ', 1, 3)
  call rd_n('(I12)', ' 12345678901', 1, 1)
  call rd_n('(I12)', ' -2147483648', 1, 1)
  call rd_n('(2F10.4)', '    1.0e38       ', 2, 2)
  call rd_n('(3F6.1)', '  -0.0    -0  -0.', 2, 3)
  call rd_n('(3F6.1)', '    +.  -  E', 2, 3)
  call rd_n('(2F10.4)', '     1e-50   1.0e-50', 2, 2)
  call rd_n('(2F6.2)', '  0.125 1.005', 2, 2)
  call rd_n('(F10.4)', '0.10000000149', 2, 1)
  call rd_neu('   1   0  -2   1234.56    12.34  1   0.950  -23.500  12.000   0.000' &
              //'   5.000     42')
  call rd_neu('   2   2   2     100.0      1.0')
  call rd_cad('            2    2    0 I             5   123  45678   130')
  call rd_cad('            1   -1    3                 -12    10     20    11')
  call rd_a8('abc')
  call rd_a8('abcdefghijk')
  call rd_a8('  ab  ')

  ! ---- list-directed input ----
  lines(1) = '1.0 2.0 3.0'
  lines(2) = '4, 5 6'
  lines(3) = '  7.5e1   8.5D-1 , 9'
  call free_begin(lines, 3)
  call free_read(lu, '', 2, 0, 0)
  call free_read(lu, '', 0, 2, 0)
  call free_read(lu, '', 3, 0, 0)
  call free_end()
  lines(1) = '1'
  lines(2) = ',2'
  lines(3) = '3 4 5'
  lines(4) = '6'
  lines(5) = '   '
  lines(6) = '7, 8 /'
  lines(7) = '9'
  call free_begin(lines, 7)
  call free_read(lu, '', 0, 3, 0)
  call free_read(lu, '', 0, 2, 0)
  call free_read(lu, '', 0, 3, 0)
  call free_end()
  lines(1) = '1,,3'
  lines(2) = ', 5'
  lines(3) = '3*2.5 2*'
  lines(4) = '1 2 /'
  lines(5) = '10 / 11 12'
  lines(6) = '4*7,8'
  call free_begin(lines, 6)
  call free_read(lu, '', 3, 0, 0)
  call free_read(lu, '', 1, 0, 0)
  call free_read(lu, '', 5, 0, 0)
  call free_read(lu, '', 4, 0, 0)
  call free_read(lu, '', 0, 2, 0)
  call free_read(lu, '', 0, 3, 0)
  call free_end()
  lines(1) = '   -150.0  150.0  10.0  1  100.0  0.0'
  lines(2) = '225 2 1'
  lines(3) = '2 2'
  lines(4) = ' 0. 1. 0. 0.  0. 0. 1. 0.  0. 0. 0. 1.'
  lines(5) = ' 0.5 -1 0 0, 0.5 0 -1 0, 0.5 0 0 -1'
  lines(6) = '2 0 2  0 0.0 0.0 360.0 extra text'
  call free_begin(lines, 6)
  call free_read(lu, '', 3, 1, 2)
  call free_read(lu, '', 0, 3, 0)
  call free_read(lu, '', 0, 2, 24)
  call free_read(lu, '', 0, 3, 4)
  call free_end()
  lines(1) = '1 2'
  lines(2) = '3 x'
  lines(3) = '4 5 6'
  call free_begin(lines, 3)
  call free_read(lu, '', 0, 4, 0)
  call free_read(lu, '', 0, 3, 0)
  call free_read(lu, '', 0, 3, 0)
  call free_end()
  lines(1) = '1.5'
  lines(2) = '7 1e3'
  lines(3) = '+2 -3 .5 5. 1.5E-03 1.5d3 1.5+3 -2.5e+2'
  lines(4) = '2147483647 -2147483648'
  lines(5) = '3000000000'
  call free_begin(lines, 5)
  call free_read(lu, '', 0, 1, 0)
  call free_read(lu, '', 0, 2, 0)
  call free_read(lu, '', 8, 0, 0)
  call free_read(lu, '', 0, 2, 0)
  call free_read(lu, '', 0, 1, 0)
  call free_end()
  lines(1) = '1 2 3'
  call free_begin(lines, 1)
  call free_read(lu, '', 0, 4, 0)
  call free_end()
  call free_internal('1 1.540598 5.431 1 1 1 7.4', 0, 1, 6)
  call free_internal('1 1.540598 5.431 1 1 1', 0, 1, 6)
  call free_internal('3 1.0 0.01', 0, 1, 2)
  call free_internal('3 1.0 0.01 and more', 0, 1, 2)
  call free_internal('Xx 1.0', 6, 0, 0)
  call free_internal(' 1.5406, 0.0003 ,1.0,1.5444,0.0004,0.5', 6, 0, 0)
  call free_internal(' 1.5406 0.0003 1.0 1.5444/', 6, 0, 0)
  call free_internal('2*1.0 ,, 3*', 6, 0, 0)
  call free_internal('1.0 2', 0, 2, 0)
  call free_internal('0*3 1', 0, 2, 0)
  call free_internal('1.5abc', 1, 0, 0)
  call free_internal('.', 1, 0, 0)
  call free_internal('-', 1, 0, 0)
  call free_internal('e3', 1, 0, 0)
  call free_internal('1e', 1, 0, 0)
  call free_internal('1e+', 1, 0, 0)
  call free_internal("'a'", 1, 0, 0)
  call free_internal('T', 0, 1, 0)
  call free_internal('1e-50', 1, 0, 0)
  call free_internal('0.1 0.2 0.3 3.4028235e38 1.17549435e-38', 5, 0, 0)
  call free_internal('                                    ', 1, 0, 0)
end program record_cases
