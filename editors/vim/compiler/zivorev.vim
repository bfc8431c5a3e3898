" Vim compiler file for zivorev-check, the checker of Vok scripts. After
" `:compiler zivorev`, `:make` checks the current file and fills the quickfix
" list with its findings, errors and warnings alike, so that `:cnext` jumps
" from one to the next.
if exists('current_compiler')
  finish
endif
let current_compiler = 'zivorev'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=zivorev-check\ %:S
" FILE:LINE:COL: error CODE: message (FILE:LINE: for a file that cannot be
" read), and the same with warning.
CompilerSet errorformat=%f:%l:%c:\ %trror\ %m,%f:%l:%c:\ %tarning\ %m,
      \%f:%l:\ %trror\ %m,%f:%l:\ %tarning\ %m,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
