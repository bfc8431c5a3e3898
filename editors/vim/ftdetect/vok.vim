autocmd BufRead,BufNewFile *.vok setfiletype vok
