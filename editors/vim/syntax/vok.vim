" Vim syntax file
" Language:    Vok, the scripting language of the zivorev interpreter
" Filenames:   *.vok

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Words are letters, digits and underscores, so print_all is one word and never
" the keyword print.
syn iskeyword a-z,A-Z,48-57,_
syn case match

" Matches that start at the same column: the one defined last wins, so a lone
" & or | is an error while && and || are operators, and // beats /.
syn match   vokError        #[^ \t\x0b\x0c\ra-zA-Z0-9_+\-*/%(){}\[\];,=.:<>!"]#
syn match   vokOperator     #==\|!=\|&&\|||\|++\|[-+*/%=<>!]#
syn match   vokDelimiter    /[(){}\[\];,.:]/
" A #! line is skipped only as the very first line of a file.
syn match   vokShebang      /\%^#!.*/

syn keyword vokConditional  if else
syn keyword vokRepeat       while for
syn keyword vokStatement    return
syn keyword vokInclude      include using
syn keyword vokStorageClass global
syn keyword vokType         int float string bool void
syn keyword vokBoolean      true false
syn keyword vokArray        array
syn keyword vokArrayKeyword set get size
syn keyword vokBuiltin      print input round random vok

" These names are ordinary identifiers that the built-in table answers, so they
" are built-ins only where they are called.
syn match   vokBuiltin      /\<\%(read_file\|http_get\|json_get\|str_contains\|str_to_int\)\ze\s*(/

syn match   vokFunction     /\%(\<\%(int\|float\|string\|bool\|void\)\s\+\)\@<=\h\w*\ze\s*(/

" A point belongs to a number only when digits follow it; there is no sign,
" exponent or hexadecimal form.
syn match   vokNumber       /\<\d\+/
syn match   vokFloat        /\<\d\+\.\d\+/

" A literal may span lines and runs to the end of the file when unclosed; a
" backslash escapes any byte, a line break included.
syn match   vokEscape       /\\\_./ contained
syn region  vokString       start=/"/ end=/"/ contains=vokEscape

syn keyword vokTodo         TODO FIXME XXX NOTE contained
syn match   vokComment      "//.*$" contains=vokTodo,@Spell

hi def link vokError        Error
hi def link vokOperator     Operator
hi def link vokDelimiter    Delimiter
hi def link vokShebang      PreProc
hi def link vokConditional  Conditional
hi def link vokRepeat       Repeat
hi def link vokStatement    Statement
hi def link vokInclude      Include
hi def link vokStorageClass StorageClass
hi def link vokType         Type
hi def link vokBoolean      Boolean
hi def link vokArray        StorageClass
hi def link vokArrayKeyword Keyword
hi def link vokBuiltin      Function
hi def link vokFunction     Function
hi def link vokNumber       Number
hi def link vokFloat        Float
hi def link vokEscape       SpecialChar
hi def link vokString       String
hi def link vokTodo         Todo
hi def link vokComment      Comment

let b:current_syntax = 'vok'

let &cpo = s:cpo_save
unlet s:cpo_save
