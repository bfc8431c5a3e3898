" Checks the Vok syntax file against annotated scripts, given as the argument
" list. A line such as `//    ^^ vokType` asserts the syntax group of the
" marked columns of the nearest source line above it; `// <~~-- vokType` marks
" columns from the start of the line (one per "-", after one per "~"). NONE
" asserts that no syntax group applies. Annotation lines are removed before
" highlighting, so they may stand inside a multi-line string. Each file must
" also be detected as a Vok script and get the Vok comment settings.
set nocompatible
filetype plugin on
syntax on

let s:failures = []

function! s:Fail(file, lnum, text) abort
  call add(s:failures, printf('%s: line %d: %s', a:file, a:lnum, a:text))
endfunction

function! s:CheckFile(file) abort
  execute 'edit' fnameescape(a:file)
  if &filetype !=# 'vok'
    call s:Fail(a:file, 1, 'filetype is "' . &filetype . '", not "vok"')
  endif
  if &commentstring !=# '// %s'
    call s:Fail(a:file, 1, 'commentstring is "' . &commentstring . '", not "// %s"')
  endif
  let source = []
  let origin = []
  let checks = []
  let lnum = 0
  for line in readfile(a:file)
    let lnum += 1
    let caret = matchlist(line, '^//\(\s*\)\(\^\+\)\s\+\(\S\+\)\s*$')
    let arrow = matchlist(line, '^//\s*<\(\~*\)\(-\+\)\s\+\(\S\+\)\s*$')
    if !empty(caret)
      call add(checks, [len(source), 2 + len(caret[1]), len(caret[2]), caret[3], lnum])
    elseif !empty(arrow)
      call add(checks, [len(source), len(arrow[1]), len(arrow[2]), arrow[3], lnum])
    else
      call add(source, line)
      call add(origin, lnum)
    endif
  endfor
  enew!
  call setline(1, source)
  setlocal filetype=vok
  syntax sync fromstart
  for [target, first, width, want, at] in checks
    if target == 0
      call s:Fail(a:file, at, 'annotation before any source line')
      continue
    endif
    for col in range(first, first + width - 1)
      let got = synIDattr(synID(target, col + 1, 1), 'name')
      if got ==# '' | let got = 'NONE' | endif
      if got !=# want
        call s:Fail(a:file, at, printf('column %d of line %d: expected %s, got %s',
              \ col, origin[target - 1], want, got))
      endif
    endfor
  endfor
  bwipeout!
endfunction

for s:file in argv()
  call s:CheckFile(s:file)
endfor

if empty(s:failures)
  qall!
endif
call writefile(s:failures, '/dev/stderr')
cquit!
