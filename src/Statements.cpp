// The statement grammar. Each form is chosen by its first token (an identifier by the one after
// it).
#include "Parser.h"

#include "Include.h"
#include "functions/Function.h"
#include "runtime/ControlNodes.h"
#include "runtime/Error.h"
#include "runtime/ExprNodes.h"
#include "runtime/VarNodes.h"

namespace zivorev {

namespace {

// Stands in for forms whose work is done while parsing. statement() writes a line and file into
// the node it gets and run() executes it, so a null pointer would not do.
NodePtr emptyBlock() {
    return makeNode<BlockNode>();
}

// The statement forms an included file's parser replaces by empty blocks, by first token (every
// statement that starts with an identifier is an assignment, a call or an increment).
bool droppedWhenIncluded(TokenType first) {
    // A bare block is kept, but parseBlock() sends its statements back through statement(), so
    // they are filtered one by one. The same goes for a function body parsed while isIncluded is
    // set: its return statements stay, its print statements go.
    switch (first) {
    case TokenType::KwWhile:
    case TokenType::KwFor:
    case TokenType::KwIf:
    case TokenType::KwPrint:
    case TokenType::KwVok:
    case TokenType::KwSet:
    case TokenType::Identifier:
        return true;
    default:
        return false;
    }
}

} // namespace

NodePtr Parser::statement() {
    enter();
    // Taken before parsing, since afterwards the cursor is already past the statement.
    const int32_t line = current().line;
    const TokenType first = current().type;
    NodePtr node;
    switch (first) {
    case TokenType::KwInclude:
        node = includeStatement();
        break;
    case TokenType::KwUsing:
        node = usingStatement();
        break;
    case TokenType::KwGlobal:
        node = globalDeclaration();
        break;
    case TokenType::KwInt:
    case TokenType::KwFloat:
    case TokenType::KwString:
    case TokenType::KwBool:
    case TokenType::KwVoid:
        node = typedStatement();
        break;
    case TokenType::KwReturn:
        node = returnStatement();
        break;
    case TokenType::KwWhile:
        node = whileStatement();
        break;
    case TokenType::KwFor:
        node = forStatement();
        break;
    case TokenType::KwIf:
        node = ifStatement();
        break;
    case TokenType::KwPrint:
        node = printStatement();
        break;
    case TokenType::KwVok:
        node = vokStatement();
        break;
    case TokenType::KwArray:
        node = arrayDeclaration();
        break;
    case TokenType::KwSet:
        node = arraySet();
        break;
    case TokenType::Identifier:
        node = identifierStatement();
        break;
    case TokenType::LBrace:
        node = parseBlock();
        break;
    default:
        throw RuntimeError("Unknown statement " + std::string(current().text));
    }
    // The statement has been parsed in full by now: the cursor had to get past it, its syntax
    // errors still count, and function definitions nested in it have already taken effect. The
    // empty block then receives the statement's line and file.
    if (isIncluded && droppedWhenIncluded(first)) node = emptyBlock();
    node->line = line;
    node->file = fileId;
    return bounded(std::move(node));
}

// block -> "{" { statement } "}"
Owned<BlockNode> Parser::parseBlock() {
    consume(TokenType::LBrace);
    auto block = makeNode<BlockNode>();
    // Stopping at the end of the text lets the consume below report the missing brace as expected
    // token 11; otherwise statement() would complain of an unknown statement.
    while (!at(TokenType::RBrace) && !at(TokenType::EndOfFile))
        block->append(statement());
    consume(TokenType::RBrace);
    return block;
}

// include -> "include" "(" String ")" ";"
NodePtr Parser::includeStatement() {
    const int32_t line = current().line;
    consume(TokenType::KwInclude);
    consume(TokenType::LParen);
    std::string name(consume(TokenType::StringLiteral).text);
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    // The file is processed after the whole statement has been consumed and before anything behind
    // it is parsed. This happens once, at parse time, even when the include stands in a loop or a
    // function body, because the block returned does nothing when run.
    try {
        if (includeHook)
            includeHook(std::move(name), context, currentFile);
        else
            processInclude(std::move(name), context, currentFile);
    } catch (const std::exception& e) {
        rethrowAt(e, line, fileId); // errors of the included file's own have their place already
    }
    return emptyBlock();
}

// using -> "using" Identifier [ "." [ Identifier ] ] ";"
NodePtr Parser::usingStatement() {
    consume(TokenType::KwUsing);
    std::string moduleName(consume(TokenType::Identifier).text);
    // "using a.b;" gives the name a.b, while "using a.;" gives plain a, as the dot is added only
    // together with a second identifier.
    if (pos < tokens.size() && at(TokenType::Dot)) {
        consume(TokenType::Dot);
        if (pos < tokens.size() && at(TokenType::Identifier)) {
            moduleName += '.';
            moduleName += consume(TokenType::Identifier).text;
        }
    }
    consume(TokenType::Semicolon);
    processUsing(moduleName, context);
    return makeNode<UsingNode>(moduleName);
}

void Parser::processUsing(const std::string&, Context&) {}

// global -> "global" any-token Identifier "=" expression ";"
NodePtr Parser::globalDeclaration() {
    consume(TokenType::KwGlobal);
    std::string type;
    // Only these four words are kept as the type; another token is stepped over and leaves it
    // empty. At the end of the text step() stays in place and the next consume reports the error.
    switch (current().type) {
    case TokenType::KwInt:
    case TokenType::KwFloat:
    case TokenType::KwString:
    case TokenType::KwBool:
        type = current().text;
        break;
    default:
        break;
    }
    step();
    Binding& name = bind(consume(TokenType::Identifier));
    consume(TokenType::Assign);
    NodePtr init = expression();
    consume(TokenType::Semicolon);
    return makeNode<GlobalVarDeclNode>(std::move(type), name, std::move(init));
}

// function -> type Identifier "(" [ param { "," param } ] ")" block
// declaration -> type Identifier "=" expression ";"
NodePtr Parser::typedStatement() {
    std::string type(current().text);
    step();
    Binding& name = bind(consume(TokenType::Identifier));
    // Both forms begin with a type and a name, so the token after them decides: "(" starts a
    // function, and anything else must be "=".
    if (!at(TokenType::LParen)) {
        consume(TokenType::Assign);
        NodePtr init = expression();
        consume(TokenType::Semicolon);
        return makeNode<VarDeclNode>(std::move(type), name, std::move(init));
    }
    consume(TokenType::LParen);
    std::vector<FuncParam> params;
    if (!at(TokenType::RParen)) {
        for (;;) {
            std::string paramType(current().text);
            step();
            const Token paramName = consume(TokenType::Identifier);
            // Worked out first, because the next statement moves paramType away before it reaches
            // `kind`.
            const Type kind = typeFromName(paramType);
            params.push_back(
                {std::move(paramType), std::string(paramName.text), &bind(paramName), kind});
            // After a comma another parameter is required: in "(int a,) {" the ")" is taken as a
            // type, and the error comes at "{", where a name is expected.
            if (!at(TokenType::Comma)) break;
            consume(TokenType::Comma);
        }
    }
    consume(TokenType::RParen);
    std::shared_ptr<BlockNode> body = parseBlock();
    // The definition goes into the binding once its body is parsed, not when the statement runs,
    // and replaces an earlier one of that name. Calls read the binding when they run, so a body
    // may call its own function or one defined later. run() throws the statement's tree away, so
    // the binding is what keeps the function.
    name.function = std::make_shared<FuncDefNode>(std::move(type), name.name, std::move(params),
                                                  std::move(body));
    return emptyBlock();
}

// return -> "return" [ expression ] ";"
NodePtr Parser::returnStatement() {
    consume(TokenType::KwReturn);
    // Stays null for a bare "return;", which ReturnNode accepts.
    NodePtr value;
    if (!at(TokenType::Semicolon)) value = expression();
    consume(TokenType::Semicolon);
    return makeNode<ReturnNode>(std::move(value));
}

// while -> "while" "(" logicalOr ")" block
NodePtr Parser::whileStatement() {
    consume(TokenType::KwWhile);
    consume(TokenType::LParen);
    // A whole logical expression is allowed here and in an if, while the condition of a for stops
    // after one comparison.
    NodePtr condition = logicalOr();
    consume(TokenType::RParen);
    Owned<BlockNode> body = parseBlock();
    return makeNode<WhileNode>(std::move(condition), std::move(body));
}

// for -> "for" "(" ( ";" | statement ) [ comparison ] ";" [ Identifier "=" expression | expression
// ] ")" block
NodePtr Parser::forStatement() {
    consume(TokenType::KwFor);
    consume(TokenType::LParen);
    NodePtr init;
    // statement() consumes the semicolon of its own form, so only an empty first part takes one
    // here. In "for (;;)" the first semicolon goes here, the condition becomes true and the update
    // stays null.
    if (at(TokenType::Semicolon))
        consume(TokenType::Semicolon);
    else
        init = statement();
    NodePtr condition;
    if (at(TokenType::Semicolon))
        condition = makeNode<BoolNode>(true);
    else
        condition = comparison();
    consume(TokenType::Semicolon);
    NodePtr update;
    if (!at(TokenType::RParen)) {
        // An assignment here has no semicolon, so it cannot go through statement(). The look ahead
        // stays in range because an identifier is never the last token. An update such as i++ is
        // left to expression().
        if (at(TokenType::Identifier) && tokens[pos + 1].type == TokenType::Assign) {
            Binding& name = bind(consume(TokenType::Identifier));
            consume(TokenType::Assign);
            update = makeNode<VarAssignNode>(name, expression());
        } else {
            update = expression();
        }
    }
    consume(TokenType::RParen);
    Owned<BlockNode> body = parseBlock();
    return makeNode<ForNode>(std::move(init), std::move(condition), std::move(update),
                             std::move(body));
}

// if -> "if" "(" logicalOr ")" block [ "else" ( if | block ) ]
NodePtr Parser::ifStatement() {
    consume(TokenType::KwIf);
    consume(TokenType::LParen);
    NodePtr condition = logicalOr();
    consume(TokenType::RParen);
    Owned<BlockNode> thenBlock = parseBlock();
    NodePtr elseBranch;
    if (at(TokenType::KwElse)) {
        consume(TokenType::KwElse);
        // An "else if" goes through statement(), so the inner if gets its own line and stack
        // check; any other else must have a braced block.
        if (at(TokenType::KwIf))
            elseBranch = statement();
        else
            elseBranch = parseBlock();
    }
    return makeNode<IfNode>(std::move(condition), std::move(thenBlock), std::move(elseBranch));
}

// print -> "print" "(" expression ")" ";"
NodePtr Parser::printStatement() {
    // The keyword's text serves as the function name, and with exactly one argument the call
    // resolves to the built-in print. statement() applies bounded() to the result.
    Binding& name = bind(consume(TokenType::KwPrint));
    consume(TokenType::LParen);
    NodeList args;
    args.push_back(expression());
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return FuncCallNode::make(name, std::move(args));
}

// vok -> "vok" "(" ")" ";"
NodePtr Parser::vokStatement() {
    Binding& name = bind(consume(TokenType::KwVok));
    consume(TokenType::LParen);
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return FuncCallNode::make(name, NodeList());
}

// array -> "array" Identifier Number ";"
NodePtr Parser::arrayDeclaration() {
    consume(TokenType::KwArray);
    Binding& name = bind(consume(TokenType::Identifier));
    // The size is fixed while parsing and must be a number literal; a variable name here is a
    // syntax error.
    const int32_t size = textToInt(consume(TokenType::Number).text);
    consume(TokenType::Semicolon);
    return makeNode<ArrayDeclNode>(name, size);
}

// set -> "set" "(" Identifier "," expression "," expression ")" ";"
NodePtr Parser::arraySet() {
    consume(TokenType::KwSet);
    consume(TokenType::LParen);
    Binding& name = bind(consume(TokenType::Identifier));
    consume(TokenType::Comma);
    NodePtr index = expression();
    consume(TokenType::Comma);
    NodePtr value = expression();
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return makeNode<ArraySetNode>(name, std::move(index), std::move(value));
}

// assignment -> Identifier "=" expression ";"
// call       -> Identifier arguments ";"
// increment  -> Identifier "++" ";"
NodePtr Parser::identifierStatement() {
    // Kept by value before the name is consumed, as that moves the cursor and may move the tokens.
    // It then picks the form: "x + 1;" is refused because of its second token.
    const TokenType next = tokens[pos + 1].type;
    if (next != TokenType::Assign && next != TokenType::LParen && next != TokenType::PlusPlus)
        throw RuntimeError("Unknown statement " + std::string(current().text));
    Binding& name = bind(consume(TokenType::Identifier));
    NodePtr node;
    if (next == TokenType::Assign) {
        consume(TokenType::Assign);
        node = makeNode<VarAssignNode>(name, expression());
    } else if (next == TokenType::LParen) {
        node = FuncCallNode::make(name, argumentList());
    } else {
        consume(TokenType::PlusPlus);
        node = makeNode<PostIncNode>(name);
    }
    // A call or increment must end here: "f(1) + 2;" fails at "+".
    consume(TokenType::Semicolon);
    return node;
}

} // namespace zivorev
